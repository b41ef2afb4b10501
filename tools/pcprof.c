/* qemu-user TCG plugin: instructions executed at each guest address, written
 * at exit as "hex-address count" lines to $PCPROF_OUT (default pcprof.txt).
 * Declarations follow the QEMU 7.2 plugin API (QEMU_PLUGIN_VERSION 1), as the
 * instruction counter in ../shared/tools/insncount does. */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
/* Counts how often each guest instruction runs and dumps the totals at exit. Installation
   registers two callbacks: one runs when a block is translated and attaches an inline add to each
   of its instructions, the other prints the table. The adds write straight into the static counter
   array, so its entries must never move. */
typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*tb_trans_cb)(qemu_plugin_id_t, struct qemu_plugin_tb *);
typedef void (*udata_cb)(qemu_plugin_id_t, void *);
__attribute__((visibility("default"))) int qemu_plugin_version = 1;
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t, tb_trans_cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *);
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *, size_t);
uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn *);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn *, enum qemu_plugin_op, void *, uint64_t);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, udata_cb, void *);

/* Open-addressed table of addresses; a full table stops counting new ones. */
#define SLOTS (1u << 21)
static uint64_t addrs[SLOTS], counts[SLOTS], spare;
static size_t used;

/* Linear probing with address 0 marking an empty slot. Address 0x10000 shifts to 16384, and
   multiplying and masking starts the search at slot 802816. */
static uint64_t *slot_for(uint64_t a) {
    size_t h = (size_t)((a >> 2) * 2654435761u) & (SLOTS - 1);
    while (addrs[h] && addrs[h] != a) h = (h + 1) & (SLOTS - 1);
    if (!addrs[h]) {
        /* Filling stops near half the slots, so the probe loop can reach an empty one and end.
           Later addresses share the spare counter, which is never printed. */
        if (used + 1 >= SLOTS / 2) return &spare;
        addrs[h] = a;
        used++;
    }
    return &counts[h];
}

/* A block translated again finds the same slots, so its counts continue rather than restart. */
static void tb_trans(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
    size_t n = qemu_plugin_tb_n_insns(tb);
    for (size_t i = 0; i < n; i++) {
        struct qemu_plugin_insn *in = qemu_plugin_tb_get_insn(tb, i);
        qemu_plugin_register_vcpu_insn_exec_inline(in, QEMU_PLUGIN_INLINE_ADD_U64,
                                                   slot_for(qemu_plugin_insn_vaddr(in)), 1);
    }
}

/* Lines come out in table order, not sorted by address. Instructions translated but never run have
   a zero count and are left out. */
static void at_exit(qemu_plugin_id_t id, void *p) {
    const char *path = getenv("PCPROF_OUT");
    FILE *f = fopen(path ? path : "pcprof.txt", "w");
    if (!f) return;
    for (size_t i = 0; i < SLOTS; i++)
        if (addrs[i] && counts[i]) fprintf(f, "%" PRIx64 " %" PRIu64 "\n", addrs[i], counts[i]);
    fclose(f);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info,
                                                               int argc, char **argv) {
    qemu_plugin_register_vcpu_tb_trans_cb(id, tb_trans);
    qemu_plugin_register_atexit_cb(id, at_exit, 0);
    return 0;
}
