#include "view/convexfill.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kq {
namespace {

// NaN goes to `lo`: whatever arithmetic on extreme coordinates gives, a cell index stays valid.
template <typename T>
T Clamp(T v, T lo, T hi) {
  return v > lo ? (v < hi ? v : hi) : lo;
}

struct Bounds {
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  bool finite = true;
};

Bounds BoundsOf(std::span<const FillPoint> points) {
  Bounds b;
  for (const FillPoint& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) b.finite = false;
    b.minX = std::min(b.minX, p.x);
    b.maxX = std::max(b.maxX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.maxY = std::max(b.maxY, p.y);
  }
  return b;
}

double& Along(FillPoint& p, bool y) { return y ? p.y : p.x; }
double Along(const FillPoint& p, bool y) { return y ? p.y : p.x; }

// The part of `in` where the coordinate (x or y) times `sign` is at least `limit` times `sign`.
void ClipSide(const std::vector<FillPoint>& in, bool y, double limit, double sign,
              std::vector<FillPoint>& out) {
  out.clear();
  for (size_t i = 0, n = in.size(); i < n; ++i) {
    const FillPoint& a = in[i];
    const FillPoint& b = in[(i + 1) % n];
    const double da = sign * (Along(a, y) - limit), db = sign * (Along(b, y) - limit);
    if (da >= 0) out.push_back(a);
    if ((da < 0) == (db < 0)) continue;
    // da and db differ in sign, so t lies in [0, 1] even when da - db overflows; mixing the
    // ends rather than adding t times their difference cannot overflow either.
    const double t = da / (da - db);
    FillPoint crossing;
    Along(crossing, y) = limit;
    Along(crossing, !y) = Along(a, !y) * (1 - t) + Along(b, !y) * t;
    out.push_back(crossing);
  }
}

// Coverage in 256ths, rounded; an overlap of edges may add up to more than whole.
uint32_t Alpha(float covered) {
  return std::min(static_cast<uint32_t>(covered * 256 + 0.5f), 256u);
}

// Source over for an opaque colour at coverage `alpha` of 256.
uint32_t Blend(uint32_t colour, uint32_t dst, uint32_t alpha) {
  const uint32_t rest = 256 - alpha;
  const uint32_t rb =
      (((colour & 0xff00ffu) * alpha + (dst & 0xff00ffu) * rest + 0x800080u) >> 8) & 0xff00ffu;
  const uint32_t g =
      (((colour & 0xff00u) * alpha + (dst & 0xff00u) * rest + 0x8000u) >> 8) & 0xff00u;
  return 0xff000000u | rb | g;
}

}  // namespace

std::span<const FillPoint> ConvexFill::Clip(std::span<const FillPoint> polygon, int width,
                                            int height) {
  clipped_.assign(polygon.begin(), polygon.end());
  const Bounds b = BoundsOf(polygon);
  const struct {
    bool needed, y;
    double limit, sign;
  } sides[] = {
      {b.minX < 0, false, 0, 1},
      {b.maxX > width, false, static_cast<double>(width), -1},
      {b.minY < 0, true, 0, 1},
      {b.maxY > height, true, static_cast<double>(height), -1},
  };
  for (const auto& side : sides) {
    if (!side.needed) continue;
    ClipSide(clipped_, side.y, side.limit, side.sign, clipSpare_);
    clipped_.swap(clipSpare_);
  }
  for (FillPoint& p : clipped_) {
    p.x = Clamp(p.x, 0.0, static_cast<double>(width));
    p.y = Clamp(p.y, 0.0, static_cast<double>(height));
  }
  return clipped_;
}

namespace {

// A piece of an edge within one row: from xa to xb >= xa (x from the polygon's first column),
// signed height h. Within one cell a piece covers the cells right of it wholly and its own
// cell right of its mean x; its height grows evenly with x.
template <typename Cell, typename Range>
void AddPiece(Cell* row, int last, float xa, float xb, float h, Range& range) {
  const int ca = std::clamp(static_cast<int>(xa), 0, last);
  const int cb = std::clamp(static_cast<int>(xb), 0, last);
  range.first = std::min(range.first, ca);
  range.last = std::max(range.last, cb);
  if (ca == cb) {
    row[ca].cover += h;
    row[ca].area += h * ((xa + xb) * 0.5f - static_cast<float>(ca));
    return;
  }
  // The last cell takes what is left, so the heights add up exactly.
  const float fa = xa - static_cast<float>(ca), fb = xb - static_cast<float>(cb);
  const float fullH = h / (xb - xa);
  const float firstH = fullH * (1 - fa);
  row[ca].cover += firstH;
  row[ca].area += firstH * (fa + 1) * 0.5f;
  float rest = h - firstH;
  for (int c = ca + 1; c < cb; ++c) {
    row[c].cover += fullH;
    row[c].area += fullH * 0.5f;
    rest -= fullH;
  }
  row[cb].cover += rest;
  row[cb].area += rest * fb * 0.5f;
}

// The same for a piece no wider than a cell, of height dir * dy, on an edge rising `slope`
// per unit of x: it lies in one cell or two, split without a branch on which. The cell after
// the row's last takes a zero height at most.
template <typename Cell, typename Range>
void AddShortPiece(Cell* row, int last, float xa, float xb, float dir, float dy, float slope,
                   Range& range) {
  const int ca = std::clamp(static_cast<int>(xa), 0, last);
  const int cb = std::clamp(static_cast<int>(xb), 0, last);
  range.first = std::min(range.first, ca);
  range.last = std::max(range.last, cb);
  const auto split = static_cast<float>(ca + 1);
  const float xm = std::min(split, xb);
  // Right of the split: max(0, v), written so that it compiles without a branch.
  const float v = dy - slope * (split - xa);
  const float h2 = dir * (v + std::abs(v)) * 0.5f;
  const float h1 = dir * dy - h2;
  row[ca].cover += h1;
  row[ca].area += h1 * ((xa + xm) * 0.5f - static_cast<float>(ca));
  row[ca + 1].cover += h2;
  row[ca + 1].area += h2 * (xb - split) * 0.5f;
}

}  // namespace

void ConvexFill::AddEdge(FillPoint a, FillPoint b) {
  if (a.y == b.y) return;
  const bool down = b.y > a.y;
  if (!down) std::swap(a, b);
  // Relative to the polygon's first cell and row, in float: no more range than the buffer has
  // pixels is needed from here on.
  const auto ax = static_cast<float>(a.x - x0_), ay = static_cast<float>(a.y - y0_);
  const auto bx = static_cast<float>(b.x - x0_), by = static_cast<float>(b.y - y0_);
  if (!(by > ay)) return;
  const float dir = down ? 1.0f : -1.0f;
  Range* const ranges = ranges_.data() + (down ? 0 : 1);
  const ptrdiff_t stride = stride_;
  const int last = last_;
  Cell* const cells = cells_.data();
  const int first = static_cast<int>(ay);
  const int final = std::max(first, static_cast<int>(std::ceil(by)) - 1);
  const float dxdy = first == final ? 0 : (bx - ax) / (by - ay);
  const float xLo = std::min(ax, bx), xHi = std::max(ax, bx);
  // One piece a row, each helper called once so that it is inlined.
  float x = ax;
  if (first == final || std::abs(dxdy) > 1) {
    // Shallow: several cells a row.
    for (int row = first; row <= final; ++row) {
      const float rowBottom = static_cast<float>(row + 1);
      const float xn = row == final ? bx : Clamp(ax + (rowBottom - ay) * dxdy, xLo, xHi);
      const float dy = std::min(by, rowBottom) - std::max(ay, static_cast<float>(row));
      AddPiece(cells + row * stride, last, std::min(x, xn), std::max(x, xn), dir * dy,
               ranges[2 * row]);
      x = xn;
    }
    return;
  }
  // Steep, as nearly all edges are. Within the edge's rows its x cannot leave [xLo, xHi] by
  // more than rounding, and cell indices are clamped anyway. The slope is capped so that an
  // upright edge's stays finite: what the cap misplaces lies within a millionth of a pixel of a
  // cell's side.
  const float slope = 1 / std::max(std::abs(dxdy), 1e-6f);
  float top = static_cast<float>(first);
  for (int row = first; row <= final; ++row, top += 1) {
    const float bottom = top + 1;
    const float xn = row == final ? bx : ax + (bottom - ay) * dxdy;
    const float dy = std::min(by, bottom) - std::max(ay, top);
    AddShortPiece(cells + row * stride, last, std::min(x, xn), std::max(x, xn), dir, dy, slope,
                  ranges[2 * row]);
    x = xn;
  }
}

template <typename Painter>
void ConvexFill::Sweep(std::span<const FillPoint> polygon, int width, int height, Painter& paint) {
  if (polygon.size() < 3 || width <= 0 || height <= 0) return;
  Bounds b = BoundsOf(polygon);
  if (!b.finite) return;
  if (b.maxX <= 0 || b.minX >= width || b.maxY <= 0 || b.minY >= height) return;
  std::span<const FillPoint> points = polygon;
  if (b.minX < 0 || b.maxX > width || b.minY < 0 || b.maxY > height) {
    points = Clip(polygon, width, height);
    if (points.size() < 3) return;
    b = BoundsOf(points);
  }
  const int x0 = static_cast<int>(std::floor(b.minX)), y0 = static_cast<int>(std::floor(b.minY));
  const int columns = static_cast<int>(std::floor(b.maxX)) - x0 + 1;
  const int rows = std::max(1, static_cast<int>(std::ceil(b.maxY)) - y0);
  x0_ = x0;
  y0_ = y0;
  stride_ = columns + 1;
  last_ = columns - 1;
  const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(stride_);
  if (cells_.size() < cells) cells_.resize(cells);
  if (ranges_.size() < 2 * static_cast<size_t>(rows)) {
    ranges_.resize(2 * static_cast<size_t>(rows), Range{INT_MAX, INT_MIN});
  }
  for (size_t i = 0, n = points.size(); i < n; ++i) AddEdge(points[i], points[(i + 1) % n]);

  // Cells from `end` on lie right of the buffer; only the one at `end` can be touched, when the
  // polygon reaches the buffer's right side.
  const int end = width - x0;
  Range* const ranges = ranges_.data();
  for (int row = 0; row < rows; ++row) {
    Range left = ranges[2 * row], right = ranges[2 * row + 1];
    ranges[2 * row] = ranges[2 * row + 1] = Range{INT_MAX, INT_MIN};
    if (right.first < left.first) std::swap(left, right);
    if (left.first > left.last) continue;  // no edge crosses this row
    // The two sides' cells in order, or one run of cells where they meet.
    const bool apart = right.first <= right.last && right.first > left.last + 1;
    Cell* const cell = cells_.data() + static_cast<ptrdiff_t>(row) * stride_;
    paint.Row(y0 + row, x0);
    float sum = 0;
    // Shows the cells from `from` to `to`, returns the last cell shown.
    const auto scan = [&](int from, int to) {
      const auto show = [&](int c) {
        sum += cell[c].cover;
        paint.Cell(c, std::abs(sum - cell[c].area));
        cell[c] = Cell{};
      };
      const int stop = std::min(to, end - 1);
      for (int c = from; c <= stop; ++c) show(c);
      return stop;
    };
    if (!apart) {
      scan(left.first, std::max(left.last, right.last));
    } else {
      // Between the two sides no edge passes: one coverage all along.
      const int shown = scan(left.first, left.last);
      const int gap = std::min(right.first, end);
      if (gap > shown + 1) paint.Span(shown + 1, gap - shown - 1, std::abs(sum));
      scan(right.first, right.last);
    }
    cell[std::min(end, columns)] = Cell{};  // touched, maybe, but not shown
  }
}

namespace {

struct PixelPainter {
  uint32_t* pixels;
  ptrdiff_t stride;
  uint32_t colour;
  uint32_t* row = nullptr;

  void Row(int y, int x) { row = pixels + y * stride + x; }
  void Cell(int x, float covered) { row[x] = Blend(colour, row[x], Alpha(covered)); }
  void Span(int x, int count, float covered) {
    const uint32_t alpha = Alpha(covered);
    uint32_t* p = row + x;
    if (alpha == 256) {
      if (count < 4) {
        p[0] = p[count / 2] = p[count - 1] = colour;  // one, two or three
        return;
      }
      uint32_t* const end = p + count;
      for (; end - p >= 4; p += 4) p[0] = p[1] = p[2] = p[3] = colour;
      end[-4] = end[-3] = end[-2] = end[-1] = colour;
    } else if (alpha > 0) {
      for (; count > 0; --count, ++p) *p = Blend(colour, *p, alpha);
    }
  }
};

struct CoveragePainter {
  float* coverage;
  int width;
  float* row = nullptr;

  void Row(int y, int x) { row = coverage + static_cast<ptrdiff_t>(y) * width + x; }
  void Cell(int x, float covered) { row[x] += std::min(covered, 1.0f); }
  void Span(int x, int count, float covered) {
    for (int i = 0; i < count; ++i) row[x + i] += std::min(covered, 1.0f);
  }
};

}  // namespace

void DrawLine(const PixelBuffer& target, FillPoint a, FillPoint b, uint32_t rgb) {
  if (!target.pixels || target.width <= 0 || target.height <= 0) return;
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
    return;
  }
  const uint32_t colour = 0xff000000u | rgb;
  // u along the main direction, v across it.
  const bool steep = std::abs(b.y - a.y) > std::abs(b.x - a.x);
  double u0 = steep ? a.y : a.x, v0 = steep ? a.x : a.y;
  double u1 = steep ? b.y : b.x, v1 = steep ? b.x : b.y;
  if (u1 < u0) {
    std::swap(u0, u1);
    std::swap(v0, v1);
  }
  const double slope = u1 > u0 ? (v1 - v0) / (u1 - u0) : 0;
  // Each column takes the line's position at a whole u: the column's far side if the line
  // starts in the near half of its first pixel, its near side if not. That is the grid Qt's
  // one-pixel pen steps on, so lines look as they did when Qt drew them.
  const double shift = u0 - std::floor(u0) < 0.5 ? 1 : 0;
  const double start = u0 - 0.5, stop = u1 + 0.5;  // the ends squared off
  const int uSize = steep ? target.height : target.width;
  const int vSize = steep ? target.width : target.height;
  const double from = Clamp(std::floor(start), 0.0, static_cast<double>(uSize));
  const double to = Clamp(std::floor(stop), -1.0, uSize - 1.0);
  const auto blend = [&](int u, int v, double covered) {
    if (v < 0 || v >= vSize) return;
    uint32_t& pixel =
        steep ? target.pixels[u * target.stride + v] : target.pixels[v * target.stride + u];
    pixel = Blend(colour, pixel, Alpha(static_cast<float>(covered)));
  };
  for (int u = static_cast<int>(from), end = static_cast<int>(to); u <= end; ++u) {
    const double along = std::min(stop, u + 1.0) - std::max(start, static_cast<double>(u));
    // A band one pixel across, centred on the line.
    const double top = v0 + (u + shift - u0) * slope - 0.5;
    const double v = std::floor(top);
    if (!(along > 0) || !(v >= -1 && v < vSize)) continue;
    const double below = top - v;
    blend(u, static_cast<int>(v), along * (1 - below));
    blend(u, static_cast<int>(v) + 1, along * below);
  }
}

void ConvexFill::Fill(const PixelBuffer& target, std::span<const FillPoint> polygon, uint32_t rgb) {
  if (!target.pixels) return;
  PixelPainter paint{target.pixels, target.stride, 0xff000000u | rgb};
  Sweep(polygon, target.width, target.height, paint);
}

void ConvexFill::AddCoverage(std::span<const FillPoint> polygon, int width, int height,
                             std::span<float> coverage) {
  if (width <= 0 || height <= 0 ||
      coverage.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return;
  }
  CoveragePainter paint{coverage.data(), width};
  Sweep(polygon, width, height, paint);
}

}  // namespace kq
