// Pictures in a PDF: PNG and JPEG data recognised by their first bytes and
// decoded into pixels (images with an alpha channel are refused), and the
// element that places one at 300 dots per inch.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "pdf/layout.hpp"

namespace pdf_builder {

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::string rgb;   // width * height * 3 bytes, rows top to bottom
  std::string jpeg;  // the original data when it was a JPEG (embedded as is)
};

std::expected<DecodedImage, std::string> decode_image(std::string_view data);

class ImageElement : public Element {
 public:
  ImageElement(DecodedImage image, Padding padding);
  ~ImageElement() override;
  RenderOutcome render(LayoutContext& ctx, const Area& area) override;
  double measure(LayoutContext& ctx, double width_mm) override;
  // The size at 300 dots per inch, before any shrinking to the page.
  double natural_width_mm() const;
  double natural_height_mm() const;

 private:
  void size_for(double w, double h, double& out_w, double& out_h) const;

  DecodedImage image_;
  Padding padding_;
  cairo_surface_t* surface_ = nullptr;
  bool done_ = false;
};

}  // namespace pdf_builder
