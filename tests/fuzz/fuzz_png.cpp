// A PNG picture as themes, previews and screenshots read it: decoded, fitted
// to the page and drawn.
#include <vector>

#include "frontend/image.h"
#include "fuzz_common.h"

// Decodes the input by way of a scratch file and ends the run when no image comes back. The page
// is static, so blending works over pixels left by earlier inputs. The fitted picture is a second
// image with its own image_free, and a null one skips the scaled draw.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    const std::string path = fuzz_scratch() + "/picture.png";
    fuzz_write(path, data, size);
    int failed = 0;
    RgbaImage* image = image_load_png(path.c_str(), &failed);
    if (!image) return 0;
    static std::vector<u16> page(kPageWidth * kPageHeight);
    image_blit(page.data(), 0, 0, image, 0, 0, static_cast<int>(image->width), static_cast<int>(image->height));
    image_blit_alpha(page.data(), 8, 8, image, 0, 0, static_cast<int>(image->width),
                     static_cast<int>(image->height));
    if (RgbaImage* fitted = image_resize(image, kPageWidth, kPageHeight)) {
        image_blit_scaled(page.data(), 0, 0, kPageWidth, kPageHeight, fitted);
        image_free(fitted);
    }
    image_free(image);
    return 0;
}
