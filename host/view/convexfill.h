// Antialiased fill of convex polygons of one solid colour into a 32-bit pixel buffer, and
// one-pixel lines. Each pixel gets the exact fraction of its area a polygon covers; the attitude
// view's few dozen small faces a frame cost far less this way than through a general path
// rasterizer.
#ifndef KQ_VIEW_CONVEXFILL_H
#define KQ_VIEW_CONVEXFILL_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kq {

struct FillPoint {
  double x = 0, y = 0;  // pixels, y down; pixel (i, j) spans [i, i + 1) x [j, j + 1)
};

// Opaque pixels 0xffRRGGBB, row j starting `stride` pixels after row j - 1.
struct PixelBuffer {
  uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  std::ptrdiff_t stride = 0;
};

// A line one pixel wide from a to b, its ends squared off half a pixel beyond them, as a
// one-pixel pen draws it: along its main direction each column (or row) of pixels takes the
// line's length within it, split between the two pixels nearest the line where it leaves the
// column. Clipped to the buffer; a non-finite end draws nothing.
void DrawLine(const PixelBuffer& target, FillPoint a, FillPoint b, uint32_t rgb);

// Keeps its working cells between calls, so drawing allocates nothing once they have grown.
// Any point list is safe: the polygon is clipped to the buffer, and one with a non-finite
// coordinate draws nothing. A polygon that is not convex is filled by the nonzero rule.
class ConvexFill {
 public:
  // Paints `polygon` in `rgb` (0xRRGGBB) over the buffer's pixels.
  void Fill(const PixelBuffer& target, std::span<const FillPoint> polygon, uint32_t rgb);
  // Adds each pixel's covered fraction to `coverage`: width x height values, row by row.
  void AddCoverage(std::span<const FillPoint> polygon, int width, int height,
                   std::span<float> coverage);

 private:
  // The signed height of the edges crossing a cell, and that height times the mean of their x
  // in the cell.
  struct Cell {
    float cover = 0, area = 0;
  };
  struct Range {
    int first, last;  // cells of a row one side's edges touch; empty when first > last
  };

  template <typename Painter>
  void Sweep(std::span<const FillPoint> polygon, int width, int height, Painter& paint);
  std::span<const FillPoint> Clip(std::span<const FillPoint> polygon, int width, int height);
  void AddEdge(FillPoint a, FillPoint b);

  std::vector<FillPoint> clipped_, clipSpare_;
  // The polygon's cells, row by row from (x0_, y0_), `stride_` a row with one spare at the
  // end; all zero again once the polygon is drawn.
  std::vector<Cell> cells_;
  std::vector<Range> ranges_;  // two a row, for edges going down and up; empty between sweeps
  double x0_ = 0, y0_ = 0;
  int stride_ = 0, last_ = 0;  // last_: a row's last cell
};

}  // namespace kq

#endif  // KQ_VIEW_CONVEXFILL_H
