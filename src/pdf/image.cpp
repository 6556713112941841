/*
 * Turns PNG or JPEG bytes into RGB pixels and draws them as one page element. decode_image picks
 * the decoder by the leading bytes, and both decoders hand failures back as a message.
 * ImageElement takes over the result: measure and render both get their size from size_for, and
 * the first render that finds room moves the pixels into a cairo surface, drops its own copy and
 * sets done_. After that the element draws nothing and measures zero.
 */
#include "pdf/image.hpp"

#include <png.h>
#include <cstdio>
#include <jpeglib.h>
#include <csetjmp>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace pdf_builder {

namespace {

std::expected<DecodedImage, std::string> decode_png(std::string_view data) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data.data(), data.size()))
    return std::unexpected(fmt::format("PNG: {}", img.message));
  // After the header is read, format describes the file. The refusal frees img by hand, because no
  // finish call follows to release the decoder.
  if (img.format & PNG_FORMAT_FLAG_ALPHA) {
    png_image_free(&img);
    return std::unexpected(std::string("PNG: images with an alpha channel are not supported"));
  }
  // Asking for RGB makes the finish call convert grey and palette pictures too. PNG_IMAGE_SIZE
  // depends on this format, so it is set before the buffer is sized.
  img.format = PNG_FORMAT_RGB;
  DecodedImage out;
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  out.rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr))
    return std::unexpected(fmt::format("PNG: {}", img.message));
  return out;
}

// mgr has to stay the first member: libjpeg hands back only a pointer to it, which jpeg_fail casts
// to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that its error exit never returns. The message is stored first, then control
// jumps back to the setjmp in decode_jpeg.
void jpeg_fail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

std::expected<DecodedImage, std::string> decode_jpeg(std::string_view data) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.message[0] = '\0';
  DecodedImage out;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return std::unexpected(fmt::format("JPEG: {}", err.message));
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  // Set after the header, which picks a default, and before the start, which fixes the conversion;
  // the three bytes per pixel below rely on it.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(out.rgb.data() +
                                              static_cast<std::size_t>(info.output_scanline) * out.width * 3);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // Only baseline colour JPEGs are passed through unchanged; others are
  // written from their pixels.
  if (info.num_components == 3 || info.num_components == 1) out.jpeg = std::string(data);
  return out;
}

}  // namespace

std::expected<DecodedImage, std::string> decode_image(std::string_view data) {
  std::string_view head = data.substr(0, 16);
  if (head.size() >= 8 && head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return decode_png(data);
  if (head.size() >= 3 && static_cast<unsigned char>(head[0]) == 0xFF &&
      static_cast<unsigned char>(head[1]) == 0xD8 && static_cast<unsigned char>(head[2]) == 0xFF)
    return decode_jpeg(data);
  return std::unexpected(std::string("the image format could not be recognised"));
}

ImageElement::ImageElement(DecodedImage image, Padding padding) : image_(std::move(image)), padding_(padding) {}

ImageElement::~ImageElement() {
  if (surface_) cairo_surface_destroy(surface_);
}

double ImageElement::natural_width_mm() const { return image_.width * 25.4 / 300.0; }
double ImageElement::natural_height_mm() const { return image_.height * 25.4 / 300.0; }

// One factor for both sides keeps the proportions and never enlarges; an h of zero or less sets no
// height limit. 3000 x 1500 pixels are 254 x 127 mm; in a width of 180 the factor is 180 / 254 and
// the result 180 x 90.
void ImageElement::size_for(double w, double h, double& out_w, double& out_h) const {
  out_w = natural_width_mm();
  out_h = natural_height_mm();
  double scale = 1.0;
  if (out_w > w && out_w > 0) scale = std::min(scale, w / out_w);
  if (h > 0 && out_h * scale > h) scale = std::min(scale, h / out_h);
  out_w *= scale;
  out_h *= scale;
}

double ImageElement::measure(LayoutContext&, double width_mm) {
  if (done_) return 0;
  double w, h;
  size_for(width_mm, -1, w, h);
  return h + padding_.top + padding_.bottom;
}

RenderOutcome ImageElement::render(LayoutContext& ctx, const Area& area) {
  if (done_ || image_.width <= 0 || image_.height <= 0) return RenderResult{};
  double w, h;
  size_for(area.w - padding_.left - padding_.right, -1, w, h);
  double need = h + padding_.top + padding_.bottom;
  if (need > area.h + 1e-6) {
    // Asks for a new page with nothing drawn; render_document calls again there with fresh set,
    // and only then is the height shrunk.
    if (!area.fresh) return RenderResult{0, 0, true};
    // Taller than a whole page: shrunk to the page.
    size_for(area.w - padding_.left - padding_.right, area.h - padding_.top - padding_.bottom, w, h);
    if (h <= 0) return RenderResult{0, 0, true};
  }
  if (!surface_) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image_.width, image_.height);
    cairo_surface_flush(surface_);
    unsigned char* dst = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    // cairo may pad its rows, so the target advances by stride, while the source rows are exactly
    // width * 3 bytes.
    for (int y = 0; y < image_.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(y) * stride);
      const auto* src = reinterpret_cast<const unsigned char*>(image_.rgb.data()) +
                        static_cast<std::size_t>(y) * image_.width * 3;
      for (int x = 0; x < image_.width; ++x)
        row[x] = 0xFF000000u | (std::uint32_t(src[3 * x]) << 16) | (std::uint32_t(src[3 * x + 1]) << 8) |
                 src[3 * x + 2];
    }
    cairo_surface_mark_dirty(surface_);
    if (!image_.jpeg.empty()) {
      // cairo may keep the data longer than this element lives, so it gets a heap copy that it
      // frees through the callback.
      auto* copy = new std::string(image_.jpeg);
      cairo_surface_set_mime_data(surface_, CAIRO_MIME_TYPE_JPEG,
                                  reinterpret_cast<const unsigned char*>(copy->data()), copy->size(),
                                  [](void* p) { delete static_cast<std::string*>(p); }, copy);
    }
    image_.rgb.clear();
    image_.rgb.shrink_to_fit();
  }
  cairo_save(ctx.cr);
  cairo_translate(ctx.cr, area.x + padding_.left, area.y + padding_.top);
  cairo_scale(ctx.cr, w / image_.width, h / image_.height);
  cairo_set_source_surface(ctx.cr, surface_, 0, 0);
  cairo_paint(ctx.cr);
  cairo_restore(ctx.cr);
  done_ = true;
  return RenderResult{w + padding_.left + padding_.right, h + padding_.top + padding_.bottom, false};
}

}  // namespace pdf_builder
