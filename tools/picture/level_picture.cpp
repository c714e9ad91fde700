#include "picture/level_picture.h"

#include <stb_easy_font.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "common/number_text.h"
#include "common/tool_files.h"
#include "core/error.h"
#include "format/level_format.h"
#include "format/numeric.h"

namespace veltrask::tool {

namespace {

// Layout, pixels. The title takes as many lines as it needs; the views start below it.
constexpr int picture_width = 1200;
constexpr int plot_left = 90;
constexpr int plot_right = picture_width - 30;
constexpr int panel_height = 240;
constexpr int title_top = 8;
constexpr int title_line_height = 20;
constexpr int title_room = plot_right - plot_left;  // the title ends where the views do

// Where the parts go, for a title of `title_lines` lines.
struct layout {
  int side_top;
  int top_view_top;
  int scale_top;
  int height;
};
layout layout_for(std::size_t title_lines) {
  layout at{};
  const int more_lines = static_cast<int>(std::max<std::size_t>(title_lines, 1) - 1);
  // A title of several lines keeps a little more room from the side view's name.
  at.side_top = 50 + title_line_height * more_lines + (more_lines > 0 ? 8 : 0);
  at.top_view_top = at.side_top + panel_height + 50;
  at.scale_top = at.top_view_top + panel_height;
  at.height = at.scale_top + 60;
  return at;
}

constexpr rgb_colour background{20, 20, 24};
constexpr rgb_colour panel{36, 36, 44};
constexpr rgb_colour grid{58, 58, 70};
constexpr rgb_colour outline{210, 210, 210};
constexpr rgb_colour far_end{255, 210, 0};
constexpr rgb_colour start{0, 220, 255};
constexpr rgb_colour ink{225, 225, 225};

// A value range drawn over a pixel range; `flip` puts the high end at the low pixel.
struct axis {
  double low = 0;
  double high = 1;
  int first = 0;
  int last = 1;
  bool flip = false;

  double pixel(double value) const {
    double share = (value - low) / (high - low);
    if (flip) share = 1 - share;
    const double at = first + share * (last - first);
    // Far outside the picture is as good as just outside it, and stays within int.
    return std::clamp(at, first - 10.0, last + 10.0);
  }
};

// The range that shows all finite values given, with a little room on both sides.
struct extent {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();

  void add(float value) {
    if (!std::isfinite(value)) return;
    low = std::min(low, static_cast<double>(value));
    high = std::max(high, static_cast<double>(value));
  }
  axis over(int first, int last, bool flip) const {
    double from = low;
    double to = high;
    if (!(from <= to)) {
      from = 0;
      to = 100;
    }
    if (to - from < 1e-6) to = from + 1;
    const double room = (to - from) * 0.03;
    return {from - room, to + room, first, last, flip};
  }
};

// Text as the small vector font draws it: what it has no glyph for is a '?'.
std::string drawable(const std::string& words) {
  std::string copy = words;
  for (char& c : copy) {
    if (c < 32 || c > 126) c = '?';
  }
  return copy;
}

}  // namespace

int text_width(const std::string& words) {
  std::string copy = drawable(words);
  return 2 * stb_easy_font_width(copy.data());
}

std::vector<std::string> title_lines(const std::string& title, int room) {
  std::vector<std::string> lines;
  std::string line;
  const auto end_line = [&lines](std::string done) {
    while (!done.empty() && done.back() == ' ') done.pop_back();
    lines.push_back(std::move(done));
  };
  // Words split at single spaces; a run of spaces inside a line is kept as it is.
  std::size_t from = 0;
  while (from <= title.size()) {
    std::size_t end = title.find(' ', from);
    if (end == std::string::npos) end = title.size();
    std::string word = title.substr(from, end - from);
    from = end + 1;
    std::string joined = line;
    if (!line.empty()) joined += ' ';
    joined += word;
    if (text_width(joined) <= room || line.empty()) {
      line = joined;
    } else {
      end_line(line);
      line = word;
    }
    // A word wider than the room on its own is cut where the room ends.
    while (text_width(line) > room && line.size() > 1) {
      std::size_t fits = 1;
      while (fits < line.size() && text_width(line.substr(0, fits + 1)) <= room) ++fits;
      end_line(line.substr(0, fits));
      line.erase(0, fits);
    }
  }
  if (!line.empty() || lines.empty()) end_line(line);
  return lines;
}

namespace {

class canvas {
 public:
  explicit canvas(int height) {
    image_.width = picture_width;
    image_.height = height;
    image_.pixels.resize(static_cast<std::size_t>(picture_width) * height * 3);
    fill(0, 0, picture_width, height, background);
  }

  // Fills [x0, x1) x [y0, y1), within the picture and the clip given (`clip_bottom` < 0: the
  // picture's last row).
  void fill(int x0, int y0, int x1, int y1, rgb_colour colour, int clip_top = 0,
            int clip_bottom = -1, int clip_left = 0, int clip_right = picture_width) {
    if (clip_bottom < 0) clip_bottom = image_.height;
    x0 = std::max(x0, clip_left);
    x1 = std::min(x1, clip_right);
    y0 = std::max(0, std::max(y0, clip_top));
    y1 = std::min(image_.height, std::min(y1, clip_bottom));
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        unsigned char* at = &image_.pixels[(static_cast<std::size_t>(y) * picture_width + x) * 3];
        at[0] = colour.r;
        at[1] = colour.g;
        at[2] = colour.b;
      }
    }
  }

  // Text in stb's small vector font, doubled.
  void text(int x, int y, const std::string& words, rgb_colour colour) {
    std::string copy = drawable(words);
    static float quads[4 * 4 * 600];  // 4 vertices of x, y, z and a packed colour per quad
    const int count = stb_easy_font_print(0, 0, copy.data(), nullptr, quads, sizeof quads);
    for (int q = 0; q < count; ++q) {
      const float* v = quads + q * 16;
      const int left = trunc_to_int(v[0]) * 2;
      const int top = trunc_to_int(v[1]) * 2;
      const int right = trunc_to_int(v[8]) * 2;
      const int bottom = trunc_to_int(v[9]) * 2;
      fill(x + left, y + top, x + right, y + bottom, colour);
    }
  }

  picture take() { return std::move(image_); }

 private:
  picture image_;
};

// Rounded steps for the distance scale: 1, 2 or 5 times a power of ten, about ten of them.
double scale_step(double span) {
  const double rough = span / 10;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  return 10 * power;
}

// Where the distance scale has its marks: every `step` within the axis.
std::vector<double> scale_marks(const axis& along, double step) {
  std::vector<double> marks;
  const double first = std::ceil(along.low / step);
  const double last = std::floor(along.high / step);
  for (long k = trunc_to_int(first); k <= trunc_to_int(last) && marks.size() < 1000; ++k) {
    marks.push_back(static_cast<double>(k) * step);
  }
  return marks;
}

constexpr rgb_colour flight_colour{255, 255, 255};
constexpr rgb_colour held_colour{255, 60, 220};
// The tick numbers: a paler magenta than the holds they name, so that they read apart from them.
constexpr rgb_colour label_colour{255, 170, 240};
// The most holds whose tick numbers are written: more would not be read.
constexpr std::size_t most_labels = 30;
// A tick number's height, and the room it keeps from the path and from other numbers.
constexpr int label_height = 16;
constexpr int label_room = 3;

// A rectangle of pixels, [left, right) x [top, bottom).
struct pixel_box {
  int left;
  int top;
  int right;
  int bottom;

  pixel_box grown(int by) const { return {left - by, top - by, right + by, bottom + by}; }
  bool meets(const pixel_box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

// The pixels of one panel's plot area that the path covers.
class path_pixels {
 public:
  explicit path_pixels(int top) : top_(top), covered_(std::size_t{width} * panel_height) {}
  void cover(const pixel_box& box) {
    for (int y = std::max(box.top, top_); y < std::min(box.bottom, top_ + panel_height); ++y) {
      for (int x = std::max(box.left, plot_left); x < std::min(box.right, plot_right); ++x) {
        covered_[index(x, y)] = true;
      }
    }
  }
  bool any_in(const pixel_box& box) const {
    for (int y = std::max(box.top, top_); y < std::min(box.bottom, top_ + panel_height); ++y) {
      for (int x = std::max(box.left, plot_left); x < std::min(box.right, plot_right); ++x) {
        if (covered_[index(x, y)]) return true;
      }
    }
    return false;
  }

 private:
  static constexpr int width = plot_right - plot_left;
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y - top_) * width + static_cast<std::size_t>(x - plot_left);
  }
  int top_;
  std::vector<bool> covered_;
};

// One flight on the side view: a white line through its ticks, thicker and magenta where space
// is held. Then, while there are few enough holds to read, the tick at which each hold begins,
// written beside where it begins: above it, below it, or to a side, wherever the number keeps
// clear of the whole path and of the other numbers; a number that fits nowhere is left out.
void draw_flight(canvas& image, const axis& distance, const axis& height, int top,
                 const std::vector<flight_point>& flight) {
  const int bottom = top + panel_height;
  path_pixels path(top);
  const auto dot = [&](double x, double y, int size, rgb_colour colour) {
    const int left = trunc_to_int(x) - size / 2;
    const int upper = trunc_to_int(y) - size / 2;
    image.fill(left, upper, left + size, upper + size, colour, top, bottom, plot_left, plot_right);
    path.cover({left, upper, left + size, upper + size});
  };
  struct hold_start {
    int x;
    int y;
    std::size_t tick;
  };
  std::vector<hold_start> starts;
  double last_x = distance.pixel(0);
  double last_y = height.pixel(0);
  for (std::size_t tick = 0; tick < flight.size(); ++tick) {
    const flight_point& point = flight[tick];
    const double x = distance.pixel(point.distance);
    const double y = height.pixel(point.height);
    if (std::isnan(x + y)) continue;
    // The segment from the last tick, a dot a pixel.
    const int steps =
        std::max(1, trunc_to_int(std::max(std::fabs(x - last_x), std::fabs(y - last_y))));
    for (int k = 1; k <= steps; ++k) {
      const double share = static_cast<double>(k) / steps;
      dot(last_x + (x - last_x) * share, last_y + (y - last_y) * share, point.held ? 3 : 2,
          point.held ? held_colour : flight_colour);
    }
    if (point.held && (tick == 0 || !flight[tick - 1].held)) {
      starts.push_back({trunc_to_int(last_x), trunc_to_int(last_y), tick + 1});
    }
    last_x = x;
    last_y = y;
  }
  if (starts.size() > most_labels) return;
  std::vector<pixel_box> labels;
  for (const hold_start& start : starts) {
    const std::string label = std::to_string(start.tick);
    const int width = text_width(label);
    // Where the number's top left corner may go, nearest first.
    const int places[][2] = {{-4, -label_height - 6},         {-4, 6},
                             {-width - 8, -label_height / 2}, {8, -label_height / 2},
                             {-4, -2 * label_height - 8},     {-4, label_height + 8}};
    for (const auto& place : places) {
      const pixel_box box{start.x + place[0], start.y + place[1], start.x + place[0] + width,
                          start.y + place[1] + label_height};
      const pixel_box clear = box.grown(label_room);
      if (box.left < plot_left || box.right > plot_right || box.top < top || box.bottom > bottom ||
          path.any_in(clear) ||
          std::any_of(labels.begin(), labels.end(),
                      [&](const pixel_box& other) { return other.meets(clear); })) {
        continue;
      }
      image.text(box.left, box.top, label, label_colour);
      labels.push_back(box);
      break;
    }
  }
}

// One panel: distance across, and `across` (height, or x) up, between the bounds `low` and
// `high` of every box.
struct view {
  int top;
  axis across;
  float box_body::*low;
  float box_body::*high;

  int bottom() const { return top + panel_height; }
};

// The axes of both views: every box and the start in sight.
struct level_axes {
  axis distance;
  view side;
  view top;
};

// Axes that show the start, the course and every record's box.
level_axes axes_of(const level_record& level, const layout& at) {
  extent distances;
  extent heights;
  extent across;
  distances.add(0);
  heights.add(0);
  across.add(0);
  const auto add_box = [&](const box_body& box) {
    distances.add(box.min_z);
    distances.add(box.max_z);
    heights.add(box.min_y);
    heights.add(box.max_y);
    across.add(box.min_x);
    across.add(box.max_x);
  };
  add_box(level.course);
  for (const box_record& record : level.records.boxes()) add_box(record.box);
  return {distances.over(plot_left, plot_right, false),
          {at.side_top, heights.over(at.side_top, at.side_top + panel_height, true),
           &box_body::min_y, &box_body::max_y},
          {at.top_view_top, across.over(at.top_view_top, at.top_view_top + panel_height, false),
           &box_body::min_x, &box_body::max_x}};
}

// Draws on one panel, clipped to its plot area.
struct panel_pen {
  canvas& image;
  const axis& distance;
  const view& v;

  // Fills a box's ranges of distance and of the view's axis, at least a pixel each way.
  void rect(const box_body& box, rgb_colour colour) const {
    const double x0 = distance.pixel(box.min_z);
    const double x1 = distance.pixel(box.max_z);
    const double y0 = v.across.pixel(box.*v.low);
    const double y1 = v.across.pixel(box.*v.high);
    if (std::isnan(x0 + x1 + y0 + y1)) return;
    const int left = trunc_to_int(std::floor(std::min(x0, x1)));
    const int right = std::max(left + 1, trunc_to_int(std::ceil(std::max(x0, x1))));
    const int upper = trunc_to_int(std::floor(std::min(y0, y1)));
    const int lower = std::max(upper + 1, trunc_to_int(std::ceil(std::max(y0, y1))));
    fill(left, upper, right, lower, colour);
  }

  // A one-pixel outline just inside [left, right) x [upper, lower).
  void frame(int left, int upper, int right, int lower, rgb_colour colour) const {
    fill(left, upper, right, upper + 1, colour);
    fill(left, lower - 1, right, lower, colour);
    fill(left, upper, left + 1, lower, colour);
    fill(right - 1, upper, right, lower, colour);
  }

  void fill(int x0, int y0, int x1, int y1, rgb_colour colour) const {
    image.fill(x0, y0, x1, y1, colour, v.top, v.bottom(), plot_left, plot_right);
  }
};

// The colour a box shows: the mean of its corner colours.
rgb_colour mean_corner_colour(const box_body& box) {
  double sum[3] = {0, 0, 0};
  for (int face = 0; face < 6; ++face) {
    for (int corner = 0; corner < 4; ++corner) {
      for (int k = 0; k < 3; ++k) {
        const float value = box.color[face][corner][k];
        sum[k] += std::isfinite(value) ? std::clamp(value, 0.0F, 1.0F) : 0.0F;
      }
    }
  }
  const auto level = [](double total) {
    return static_cast<unsigned char>(std::lround(total / 24 * 255));
  };
  return {level(sum[0]), level(sum[1]), level(sum[2])};
}

// The course's fill: its mean corner colour, dimmed into the panel's.
rgb_colour course_fill(const box_body& course) {
  const rgb_colour course_colour = mean_corner_colour(course);
  const auto dim = [](unsigned char from, unsigned char to) {
    return static_cast<unsigned char>((from * 65 + to * 35) / 100);
  };
  return {dim(panel.r, course_colour.r), dim(panel.g, course_colour.g),
          dim(panel.b, course_colour.b)};
}

// The panel's ground: its background, the course filled, and a grid line at every scale mark.
void draw_ground(const panel_pen& pen, const box_body& course, const std::vector<double>& marks) {
  pen.image.fill(plot_left, pen.v.top, plot_right, pen.v.bottom(), panel);
  pen.rect(course, course_fill(course));
  for (const double d : marks) {
    const int x = trunc_to_int(pen.distance.pixel(d));
    pen.image.fill(x, pen.v.top, x + 1, pen.v.bottom(), grid);
  }
}

// Every record's box in its colour; records without a box, or without a colour, draw nothing.
void draw_boxes(const panel_pen& pen, const level_record& level,
                const std::vector<rgb_colour>& box_colours) {
  const std::vector<box_record>& boxes = level.records.boxes();
  for (std::size_t k = 0; k < boxes.size() && k < box_colours.size(); ++k) {
    pen.rect(boxes[k].box, box_colours[k]);
  }
}

// On top of the boxes: the course's outline, the far end, the start marker, and the course's
// bounds on the view's axis written at the left.
void draw_course_marks(const panel_pen& pen, const box_body& course) {
  const view& v = pen.v;
  const double c0 = pen.distance.pixel(course.min_z);
  const double c1 = pen.distance.pixel(course.max_z);
  const double a0 = v.across.pixel(course.*v.low);
  const double a1 = v.across.pixel(course.*v.high);
  if (!std::isnan(c0 + c1 + a0 + a1)) {
    pen.frame(trunc_to_int(std::min(c0, c1)), trunc_to_int(std::min(a0, a1)),
              trunc_to_int(std::max(c0, c1)) + 1, trunc_to_int(std::max(a0, a1)) + 1, outline);
  }
  if (!std::isnan(c1)) {
    const int x = trunc_to_int(c1);
    pen.image.fill(x - 1, v.top, x + 2, v.bottom(), far_end);
    pen.image.text(x - 44, v.top + 4, "end", far_end);
  }
  const int sx = trunc_to_int(pen.distance.pixel(0));
  const int sy = trunc_to_int(v.across.pixel(0));
  for (int row = -8; row <= 8; ++row) {
    pen.image.fill(sx, sy + row, sx + 9 - std::abs(row), sy + row + 1, start);  // start marker
  }

  pen.image.text(8, trunc_to_int(a1) - 6, number(course.*v.high), ink);
  pen.image.text(8, trunc_to_int(a0) - 6, number(course.*v.low), ink);
}

// The distance scale under the views: a line, a tick and a number at every mark.
void draw_scale(canvas& image, const axis& distance, const std::vector<double>& marks,
                int scale_top) {
  image.fill(plot_left, scale_top + 6, plot_right, scale_top + 7, ink);
  for (const double d : marks) {
    const int x = trunc_to_int(distance.pixel(d));
    image.fill(x, scale_top + 6, x + 1, scale_top + 14, ink);
    image.text(x - 8, scale_top + 18, number(d), ink);
  }
  image.text(8, scale_top + 18, "distance", ink);
}

// One view: the ground, the boxes, on the side view the flight, then the course's marks.
void draw_view(canvas& image, const level_axes& axes, const view& v, const level_record& level,
               const std::vector<rgb_colour>& box_colours, const std::vector<double>& marks,
               const std::vector<flight_point>* flight) {
  const panel_pen pen{image, axes.distance, v};
  draw_ground(pen, level.course, marks);
  draw_boxes(pen, level, box_colours);
  if (flight != nullptr) draw_flight(image, axes.distance, v.across, v.top, *flight);
  draw_course_marks(pen, level.course);
}

// The mean colour of a texture, read as the game reads it: the first 196,608 bytes, what is
// missing black. Empty when the file cannot be read.
std::optional<rgb_colour> mean_texture_colour(const std::string& path) {
  std::string texels;
  try {
    texels = read_input_start(path, texture_input, level_texture_bytes);
  } catch (const fatal_error&) {
    return std::nullopt;
  }
  unsigned long sum[3] = {0, 0, 0};
  for (std::size_t k = 0; k < texels.size(); ++k)
    sum[k % 3] += static_cast<unsigned char>(texels[k]);
  constexpr std::size_t count = level_texture_bytes / 3;
  return rgb_colour{static_cast<unsigned char>((sum[0] + count / 2) / count),
                    static_cast<unsigned char>((sum[1] + count / 2) / count),
                    static_cast<unsigned char>((sum[2] + count / 2) / count)};
}

}  // namespace

box_colours colours_of(const level_record& level, const std::string& texture_folder) {
  box_colours result;
  // Each texture is read once, however many boxes name it, as the game reads it.
  std::map<std::string, std::optional<rgb_colour>> means;
  const std::vector<box_record>& boxes = level.records.boxes();
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    const box_record& record = boxes[k];
    result.colours.push_back(mean_corner_colour(record.box));
    if (!record.textured()) continue;
    const std::size_t i = level.records.index_of_box(k);
    const std::string path =
        (std::filesystem::path(texture_folder) / record.texture_name()).string();
    auto [seen, first] = means.try_emplace(path);
    if (first) seen->second = mean_texture_colour(path);
    if (const std::optional<rgb_colour>& mean = seen->second) {
      result.colours.back() = *mean;
    } else {
      result.unreadable.push_back({i, path});
    }
  }
  return result;
}

picture draw_level(const level_record& level, const box_colours& colours, const std::string& title,
                   const std::vector<flight_point>& flight) {
  const std::vector<std::string> title_text = title_lines(title, title_room);
  const layout at = layout_for(title_text.size());
  const level_axes axes = axes_of(level, at);
  const std::vector<double> marks =
      scale_marks(axes.distance, scale_step(axes.distance.high - axes.distance.low));

  canvas image(at.height);
  for (std::size_t line = 0; line < title_text.size(); ++line) {
    image.text(plot_left, title_top + title_line_height * static_cast<int>(line), title_text[line],
               ink);
  }
  image.text(plot_left, at.side_top - 22, "side view: height over distance", ink);
  image.text(plot_left, at.top_view_top - 22, "top view: x over distance, seen from above", ink);
  draw_view(image, axes, axes.side, level, colours.colours, marks, &flight);
  draw_view(image, axes, axes.top, level, colours.colours, marks, nullptr);
  draw_scale(image, axes.distance, marks, at.scale_top);
  return image.take();
}

std::string png_bytes(const picture& image) {
  std::string bytes;
  const auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
  };
  if (stbi_write_png_to_func(append, &bytes, image.width, image.height, 3, image.pixels.data(),
                             image.width * 3) == 0) {
    error("cannot encode the picture as PNG");
  }
  return bytes;
}

}  // namespace veltrask::tool
