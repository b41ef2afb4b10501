#!/usr/bin/env python3
"""Checks of the handheld's release folder (build/arm/release).

  folder RELEASE BUILD_DIR        the ELF files: no RPATH/RUNPATH into the build tree, every
                                  NEEDED library in the folder, no libgcc check for the
                                  kernel's 64-bit compare-and-swap helper
  start RELEASE SCRATCH           each start script, run from elsewhere, under qemu-arm with
                                  an empty root: the program starts in the folder and
                                  reaches the display set-up
  syscalls RELEASE SCRATCH PROGRAM IMAGE
                                  a whole session of PROGRAM (the handheld program over the
                                  recording fake of its devices) through the folder's loader
                                  and libraries under qemu-arm -strace: every system call made
                                  is judged against the handheld's kernel (Linux 2.6.24, ARM
                                  EABI)
"""
import os
import re
import shutil
import struct
import subprocess
import sys

PROGRAMS = ["emulator-compatible", "emulator-fast"]
LOADER = "ld-linux.so.3"


def fail(msg):
    print("FAILED: " + msg)
    sys.exit(1)


# --- ELF reading (32-bit little-endian ARM) ---------------------------------

def elf_dynamic(path):
    """(NEEDED names, RPATH/RUNPATH strings, defined symbol names)."""
    data = open(path, "rb").read()
    if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
        fail(path + ": not a 32-bit little-endian ELF file")
    e_machine = struct.unpack_from("<H", data, 18)[0]
    if e_machine != 40:
        fail(path + ": not an ARM ELF file (machine %d)" % e_machine)
    shoff, = struct.unpack_from("<I", data, 32)
    shentsize, shnum = struct.unpack_from("<HH", data, 46)
    sections = []
    for i in range(shnum):
        name, stype, flags, addr, off, size, link, info, align, entsize = struct.unpack_from(
            "<10I", data, shoff + i * shentsize)
        sections.append((stype, off, size, link, entsize))

    def string(sec, at):
        off = sections[sec][1] + at
        return data[off:data.index(b"\0", off)].decode()

    needed, paths, symbols = [], [], set()
    for stype, off, size, link, entsize in sections:
        if stype == 6:  # SHT_DYNAMIC
            for at in range(off, off + size, 8):
                tag, val = struct.unpack_from("<iI", data, at)
                if tag == 0:
                    break
                if tag == 1:
                    needed.append(string(link, val))
                elif tag in (15, 29):  # DT_RPATH, DT_RUNPATH
                    paths.append(string(link, val))
        elif stype in (2, 11):  # SHT_SYMTAB, SHT_DYNSYM
            for at in range(off, off + size, 16):
                st_name, st_value, st_size, st_info, st_other, st_shndx = struct.unpack_from(
                    "<IIIBBH", data, at)
                if st_shndx != 0 and st_name:
                    symbols.add(string(link, st_name))
    return needed, paths, symbols


def check_folder(release, build_dir):
    build_dir = os.path.realpath(build_dir)
    top = os.path.dirname(build_dir)
    files = [os.path.join(release, p) for p in PROGRAMS]
    lib = os.path.join(release, "lib")
    libs = sorted(os.listdir(lib))
    files += [os.path.join(lib, n) for n in libs]
    files.append(os.path.join(release, LOADER))
    present = set(libs) | {LOADER}
    problems = []
    for f in files:
        if os.path.islink(f):
            problems.append(f + ": a symbolic link, not the library itself")
        needed, paths, symbols = elf_dynamic(f)
        for p in paths:
            # No run path at all: the loader is told where the libraries lie.
            where = " (into the build tree)" if p.startswith(top) else ""
            problems.append("%s: run path %s%s" % (f, p, where))
        for n in needed:
            if n not in present:
                problems.append("%s needs %s, which the folder does not carry" % (f, n))
        # libgcc's 64-bit atomics refuse to start on kernels before 3.1.
        if "__check_for_sync8_kernelhelper" in symbols:
            problems.append(f + ": carries libgcc's check for the kernel's 64-bit compare-and-swap helper (Linux 3.1)")
        print("%-28s NEEDED %s" % (os.path.relpath(f, release), " ".join(needed) or "-"))
    for p in PROGRAMS:
        script = os.path.join(release, p + ".gpe")
        if not os.access(script, os.X_OK):
            problems.append(script + ": missing or not executable")
    if problems:
        fail("\n  ".join([""] + problems))
    print("%d passed, 0 failed" % len(files))


# --- running under qemu-arm -------------------------------------------------

def qemu_prefix(root, extra=()):
    # -r: the handheld kernel's release, as uname reports it to the C library.
    return ["qemu-arm", "-cpu", "arm926", "-L", root, "-r", "2.6.24"] + list(extra)


def fresh_copy(release, scratch):
    if os.path.exists(scratch):
        shutil.rmtree(scratch)
    os.makedirs(scratch)
    folder = os.path.join(scratch, "release")
    shutil.copytree(release, folder, symlinks=True)
    root = os.path.join(scratch, "empty-root")
    os.makedirs(root)
    return folder, root


def host_devices_guard():
    # As root, the program would map the build machine's own memory device.
    for dev in ("/dev/mem", "/dev/fb0"):
        if os.path.exists(dev):
            print("skipped: this machine has %s, which the program would open and map" % dev)
            sys.exit(0)


def check_start(release, scratch):
    host_devices_guard()
    folder, root = fresh_copy(release, scratch)
    expect = {
        # The compatible program reaches the display set-up, finds no
        # device under qemu, and hands the device back to the launcher.
        "emulator-compatible": ["Loading global menu options", "Could not mmap hardware registers",
                                "The display could not be set up: leaving",
                                "Could not start the launcher /usr/gp2x/gp2xmenu"],
        # The fast program stops earlier: qemu stores pc + 8, the handheld's
        # ARM926 pc + 12.
        "emulator-fast": ["needs a processor that stores pc + 12 (found pc + 8)"],
    }
    passed = 0
    for p in PROGRAMS:
        script = os.path.join(folder, p + ".gpe")
        text = open(script).read()
        lines = [l for l in text.splitlines() if l.startswith("exec ")]
        if len(lines) != 1:
            fail(script + ": expected one exec line")
        # The script itself runs (from another directory, with an argument
        # that does not exist); only its exec goes through qemu-arm, whose
        # root is an empty directory: nothing comes from a sysroot.
        runner = os.path.join(folder, p + ".under-qemu.gpe")
        prefix = " ".join(qemu_prefix(root))
        open(runner, "w").write(text.replace(lines[0], lines[0].replace("exec ", "exec " + prefix + " ", 1)))
        r = subprocess.run(["sh", runner], cwd="/", capture_output=True, text=True, timeout=120)
        out = r.stdout + r.stderr
        print("== %s (exit %d)\n%s" % (p, r.returncode, out))
        for want in expect[p]:
            if want not in out:
                fail("%s: '%s' missing from its output" % (p, want))
        if r.returncode == 0:
            fail(p + ": ended with 0 without its devices")
        if p == "emulator-compatible":
            # Its working directory was the folder.
            for d in ("options", "sram", "savestate"):
                if not os.path.isdir(os.path.join(folder, d)):
                    fail("%s: no %s folder beside the program" % (p, d))
        passed += 1
    print("%d passed, 0 failed" % passed)


# --- system calls -----------------------------------------------------------

# The system calls of Linux 2.6.24's ARM EABI table (arch/arm/kernel/calls.S)
# by the names qemu-arm's -strace prints. Left out: the calls EABI dropped
# (time, stime, utime, alarm, old getrlimit, old select, readdir, old mmap,
# socketcall, syscall, ipc), the numbers that were still "not implemented"
# there (pselect6, ppoll and epoll_pwait came to ARM later, vserver never),
# the NUMA calls (nothing behind them on ARM), and timerfd and fallocate,
# whose ARM state in that release is not certain.
KERNEL_2_6_24 = set("""
restart_syscall exit fork read write open close creat link unlink execve chdir mknod chmod
lchown lseek getpid mount setuid getuid ptrace pause access nice sync kill rename mkdir rmdir
dup pipe times brk setgid getgid geteuid getegid acct umount2 ioctl fcntl setpgid umask chroot
ustat dup2 getppid getpgrp setsid sigaction setreuid setregid sigsuspend sigpending
sethostname setrlimit getrusage gettimeofday settimeofday getgroups setgroups symlink readlink
uselib swapon reboot munmap truncate ftruncate fchmod fchown getpriority setpriority statfs
fstatfs syslog setitimer getitimer stat lstat fstat vhangup wait4 swapoff sysinfo fsync
sigreturn clone setdomainname uname adjtimex mprotect sigprocmask init_module delete_module
quotactl getpgid fchdir bdflush sysfs personality setfsuid setfsgid _llseek getdents
_newselect flock msync readv writev getsid fdatasync _sysctl mlock munlock mlockall munlockall
sched_setparam sched_getparam sched_setscheduler sched_getscheduler sched_yield
sched_get_priority_max sched_get_priority_min sched_rr_get_interval nanosleep mremap setresuid
getresuid poll nfsservctl setresgid getresgid prctl rt_sigreturn rt_sigaction rt_sigprocmask
rt_sigpending rt_sigtimedwait rt_sigqueueinfo rt_sigsuspend pread64 pwrite64 chown getcwd
capget capset sigaltstack sendfile vfork ugetrlimit mmap2 truncate64 ftruncate64 stat64
lstat64 fstat64 lchown32 getuid32 getgid32 geteuid32 getegid32 setreuid32 setregid32
getgroups32 setgroups32 fchown32 setresuid32 getresuid32 setresgid32 getresgid32 chown32
setuid32 setgid32 setfsuid32 setfsgid32 getdents64 pivot_root mincore madvise fcntl64 gettid
readahead setxattr lsetxattr fsetxattr getxattr lgetxattr fgetxattr listxattr llistxattr
flistxattr removexattr lremovexattr fremovexattr tkill sendfile64 futex sched_setaffinity
sched_getaffinity io_setup io_destroy io_getevents io_submit io_cancel exit_group
lookup_dcookie epoll_create epoll_ctl epoll_wait remap_file_pages set_tid_address
timer_create timer_settime timer_gettime timer_getoverrun timer_delete clock_settime
clock_gettime clock_getres clock_nanosleep statfs64 fstatfs64 tgkill utimes arm_fadvise64_64
pciconfig_iobase pciconfig_read pciconfig_write mq_open mq_unlink mq_timedsend
mq_timedreceive mq_notify mq_getsetattr waitid socket bind connect listen accept getsockname
getpeername socketpair send sendto recv recvfrom shutdown setsockopt getsockopt sendmsg
recvmsg semop semget semctl msgsnd msgrcv msgget msgctl shmat shmdt shmget shmctl add_key
request_key keyctl semtimedop ioprio_set ioprio_get inotify_init inotify_add_watch
inotify_rm_watch openat mkdirat mknodat fchownat futimesat
fstatat64 unlinkat renameat linkat symlinkat readlinkat fchmodat faccessat unshare
set_robust_list get_robust_list splice sync_file_range2 tee vmsplice move_pages getcpu
kexec_load utimensat signalfd eventfd
""".split())

# Newer calls that the C library (glibc 2.36) makes first and, when the
# kernel answers ENOSYS, makes again as the older call named here.
RETRIED = {
    "statx": "fstatat64 (stat, lstat and fstat)",
    "clock_gettime64": "clock_gettime",
    "clock_nanosleep_time64": "clock_nanosleep",
    "futex_time64": "futex",
    "clock_getres_time64": "clock_getres",
    "utimensat_time64": "utimensat",
    "faccessat2": "faccessat",
    # Not an older call: the heap's tcache key then comes from the clock.
    "getrandom": "clock_gettime (the heap's key from the clock)",
}

# Calls that the handheld's kernel lacks and that nothing retries: the C
# library goes on without them. The README says what each means there.
WITHOUT = {
    "rseq": "restartable sequences (4.18): the C library registers none and goes on",
}

# Calls whose retry itself needs a newer kernel. The README says what each
# means for the programs on the handheld.
RETRY_NEEDS_NEWER = {
    # fstat(fd) is statx(fd, "", AT_EMPTY_PATH) and, after ENOSYS,
    # fstatat64(fd, "", AT_EMPTY_PATH): 2.6.24 refuses the flag (2.6.39).
    ("statx", "AT_EMPTY_PATH"): "fstat of a descriptor: the retry passes AT_EMPTY_PATH (2.6.39), which 2.6.24 refuses",
}

# Calls with arguments that the handheld's kernel lacks, where no retry
# follows. The README says what each means for the programs.
ARGUMENT_NEEDS_NEWER = {
    # pthread_join of a thread that still runs: 2.6.24 answers ENOSYS,
    # which glibc 2.36 takes as fatal.
    ("futex", "FUTEX_WAIT_BITSET"): "pthread_join waits with FUTEX_WAIT_BITSET (2.6.25) and FUTEX_CLOCK_REALTIME (2.6.28)",
}

# Arguments newer than the handheld's kernel, found in any call.
NEWER_ARGUMENTS = {
    "FUTEX_WAIT_BITSET": "2.6.25", "FUTEX_WAKE_BITSET": "2.6.25", "FUTEX_WAIT_REQUEUE_PI": "2.6.31",
    "FUTEX_CMP_REQUEUE_PI": "2.6.31", "CLOCK_MONOTONIC_RAW": "2.6.28", "CLOCK_REALTIME_COARSE": "2.6.32",
    "CLOCK_MONOTONIC_COARSE": "2.6.32", "CLOCK_BOOTTIME": "2.6.39", "O_PATH": "2.6.39",
    "MAP_STACK": "2.6.27", "MAP_HUGETLB": "2.6.32", "SOCK_CLOEXEC": "2.6.27", "SOCK_NONBLOCK": "2.6.27",
}

# ARM EABI numbers of newer calls that qemu prints as "Unknown syscall N".
NUMBERS = {384: "getrandom", 397: "statx", 398: "rseq", 403: "clock_gettime64",
           407: "clock_nanosleep_time64", 422: "futex_time64", 435: "clone3", 439: "faccessat2",
           369: "prlimit64"}



def trace_calls(text):
    """(name, arguments) of each call in qemu's -strace output. Threads share
    one process id there, and one thread's call can start in the middle of
    another's line."""
    first = re.match(r"(\d+) ", text)
    if not first:
        return []
    start = re.compile(r"(?:^|(?<=[)}\]]))%s (?:([a-z_][a-z0-9_]*)\(|Unknown syscall (\d+))" % first.group(1),
                       re.M)
    marks = list(start.finditer(text))
    calls = []
    for i, m in enumerate(marks):
        end = marks[i + 1].start() if i + 1 < len(marks) else len(text)
        args = text[m.end():end].split("\n")[0]
        if m.group(1):
            calls.append((m.group(1), args))
        else:
            number = int(m.group(2))
            calls.append((NUMBERS.get(number, "number %d" % number), ""))
    return calls


def check_syscalls(release, scratch, program, image):
    folder, root = fresh_copy(release, scratch)
    work = os.path.join(scratch, "session")
    os.makedirs(work)
    shutil.copy(image, work)
    cmd = qemu_prefix(root, ["-strace"]) + [
        os.path.join(folder, LOADER), "--inhibit-cache", "--library-path", os.path.join(folder, "lib"),
        program, os.path.join(work, os.path.basename(image))]
    r = subprocess.run(cmd, cwd=work, capture_output=True, text=True, timeout=600)
    open(os.path.join(scratch, "strace.txt"), "w").write(r.stderr)
    # The session ends in the launcher's exec, which the fake cannot run.
    if "Could not start the launcher /usr/gp2x/gp2xmenu" not in r.stderr:
        fail("the session did not end in the launcher's hand-back (exit %d):\n%s\n%s" %
             (r.returncode, r.stdout[-2000:], r.stderr[-2000:]))
    # Run through the loader, the program's own path (/proc/self/exe) is the
    # loader's: the kernel modules are looked for beside it.
    module = "fake: run /sbin/insmod %s/warm_" % folder
    if module not in r.stdout:
        fail("the cache module was not looked for beside the loader (%s...):\n%s" % (module, r.stdout[-3000:]))
    base = os.path.splitext(os.path.basename(image))[0]
    if not os.path.isfile(os.path.join(work, "sram", base + ".srm")):
        fail("the session wrote no battery save")
    shots = os.path.join(work, "screenshots")
    if not os.path.isdir(shots) or not any(n.endswith(".png") for n in os.listdir(shots)):
        fail("the session saved no screenshot (LodePNG)")

    calls = trace_calls(r.stderr)
    # The program itself on its own devices too, where the build machine
    # has none of them: its start-up to the failed display set-up and the
    # hand-back.
    if not any(os.path.exists(d) for d in ("/dev/mem", "/dev/fb0")):
        real = qemu_prefix(root, ["-strace"]) + [
            os.path.join(folder, LOADER), "--inhibit-cache", "--library-path", os.path.join(folder, "lib"),
            os.path.join(folder, "emulator-compatible")]
        rr = subprocess.run(real, cwd=folder, capture_output=True, text=True, timeout=120)
        if "Could not mmap hardware registers" not in rr.stdout:
            fail("emulator-compatible did not reach the display set-up:\n" + rr.stdout + rr.stderr[-2000:])
        calls += trace_calls(rr.stderr)
    counts, verdicts, problems = {}, {}, []
    for name, args in calls:
        key = name
        newer = [(k, "retry needs a newer kernel: " + v) for (n, k), v in RETRY_NEEDS_NEWER.items()
                 if n == name and k in args]
        newer += [(k, "argument needs a newer kernel: " + v) for (n, k), v in ARGUMENT_NEEDS_NEWER.items()
                  if n == name and k in args]
        if newer:
            key = "%s (%s)" % (name, newer[0][0])
            verdicts[key] = "NOT ON 2.6.24, " + newer[0][1]
        elif name in KERNEL_2_6_24:
            verdicts[key] = "in 2.6.24"
        elif name in RETRIED:
            verdicts[key] = "retried as " + RETRIED[name]
        elif name in WITHOUT:
            verdicts[key] = "MISSING, none retried: " + WITHOUT[name]
        else:
            verdicts[key] = "UNKNOWN to this check"
            problems.append("%s: not in 2.6.24's ARM EABI table, and no known retry" % name)
        for arg, version in NEWER_ARGUMENTS.items():
            if arg in args and not newer:
                problems.append("%s with %s (Linux %s)" % (name, arg, version))
        counts[key] = counts.get(key, 0) + 1
    if not counts:
        fail("no system call seen in the trace")
    for key in sorted(counts):
        print("%-28s %6d  %s" % (key, counts[key], verdicts[key]))
    if problems:
        fail("\n  ".join([""] + sorted(set(problems))))
    print("%d passed, 0 failed" % len(counts))


def main():
    if len(sys.argv) < 2:
        fail(__doc__)
    cmd, args = sys.argv[1], sys.argv[2:]
    if shutil.which("qemu-arm") is None and cmd != "folder":
        print("skipped: qemu-arm is not installed")
        return
    if cmd == "folder" and len(args) == 2:
        check_folder(*args)
    elif cmd == "start" and len(args) == 2:
        check_start(*args)
    elif cmd == "syscalls" and len(args) == 4:
        check_syscalls(*args)
    else:
        fail(__doc__)


if __name__ == "__main__":
    main()
