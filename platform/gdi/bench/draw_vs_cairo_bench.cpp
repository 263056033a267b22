// Shapes and text side by side with cairo (aliased, the same 32-bit
// pixels): a filled Rectangle with its pen, Ellipse, Polygon, LineTo,
// TextOut, a pattern-brush fill, the whiteboard's rounded rectangle, hatched
// ellipse and pencil stroke, and a mixed frame of 10,000 shapes as a whiteboard page would
// draw them. Each figure is ours beside cairo in one run; speed_ratio is
// cairo's time / ours (above 1: ours is faster).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <vector>

#include "SideBySide.h"
#include "BenchDib.h"
#include "windows.h"

namespace {

// One bitmap for us, one for cairo, both 1280 x 1024.
struct Pair {
  BenchDib ours{1280, 1024};
  BenchDib theirs{1280, 1024};
  cairo_surface_t* surf;
  cairo_t* cr;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(40, 120, 200));
  Pair() {
    surf = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(theirs.px), CAIRO_FORMAT_RGB24, 1280,
                                               1024, 1280 * 4);
    cr = cairo_create(surf);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    SelectObject(ours.dc, pen);
    SelectObject(ours.dc, brush);
  }
  ~Pair() {
    cairo_destroy(cr);
    cairo_surface_destroy(surf);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  // cairo's fill in the brush colour, then the 1-pixel outline in the pen's.
  void FillStroke() {
    cairo_set_source_rgb(cr, 40 / 255.0, 120 / 255.0, 200 / 255.0);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
  }
};

void BM_RectangleVsCairo(benchmark::State& st) {
  Pair p;
  SideBySide(
      st, [&] { Rectangle(p.ours.dc, 100, 100, 300, 250); },
      [&] {
        cairo_rectangle(p.cr, 100.5, 100.5, 199, 149);
        p.FillStroke();
      });
}
BENCHMARK(BM_RectangleVsCairo);

void BM_EllipseVsCairo(benchmark::State& st) {
  Pair p;
  SideBySide(
      st, [&] { Ellipse(p.ours.dc, 100, 100, 300, 250); },
      [&] {
        cairo_save(p.cr);
        cairo_translate(p.cr, 200, 175);
        cairo_scale(p.cr, 99.5, 74.5);
        cairo_arc(p.cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(p.cr);
        p.FillStroke();
      });
}
BENCHMARK(BM_EllipseVsCairo);

const POINT kStar[] = {{200, 100}, {230, 180}, {310, 180}, {245, 230}, {270, 310},
                       {200, 260}, {130, 310}, {155, 230}, {90, 180},  {170, 180}};

void BM_PolygonVsCairo(benchmark::State& st) {
  Pair p;
  SideBySide(
      st, [&] { Polygon(p.ours.dc, kStar, 10); },
      [&] {
        cairo_move_to(p.cr, kStar[0].x + 0.5, kStar[0].y + 0.5);
        for (int i = 1; i < 10; ++i) cairo_line_to(p.cr, kStar[i].x + 0.5, kStar[i].y + 0.5);
        cairo_close_path(p.cr);
        cairo_set_fill_rule(p.cr, CAIRO_FILL_RULE_EVEN_ODD);
        p.FillStroke();
      });
}
BENCHMARK(BM_PolygonVsCairo);

// 100 one-pixel lines of 50 to 250 pixels in all directions.
void BM_LineToVsCairo(benchmark::State& st) {
  Pair p;
  std::vector<POINT> ends;
  for (int i = 0; i < 100; ++i) {
    double a = i * 0.37, len = 50 + (i * 37) % 200;
    ends.push_back(POINT{LONG(640 + len * std::cos(a)), LONG(512 + len * std::sin(a))});
  }
  SideBySide(
      st,
      [&] {
        for (const POINT& e : ends) {
          MoveToEx(p.ours.dc, 640, 512, nullptr);
          LineTo(p.ours.dc, e.x, e.y);
        }
      },
      [&] {
        cairo_set_source_rgb(p.cr, 0, 0, 0);
        for (const POINT& e : ends) {
          cairo_move_to(p.cr, 640.5, 512.5);
          cairo_line_to(p.cr, e.x + 0.5, e.y + 0.5);
          cairo_stroke(p.cr);
        }
      });
}
BENCHMARK(BM_LineToVsCairo);

const char kLine[] = "The quick brown fox jumps over the lazy d";  // 40 characters

void BM_TextOutVsCairo(benchmark::State& st) {
  Pair p;
  HFONT font = CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  HGDIOBJ old = SelectObject(p.ours.dc, font);
  SetBkMode(p.ours.dc, TRANSPARENT);
  cairo_select_font_face(p.cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(p.cr, 13);
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(p.cr, fo);
  SideBySide(
      st, [&] { TextOut(p.ours.dc, 100, 100, kLine, 40); },
      [&] {
        cairo_set_source_rgb(p.cr, 0, 0, 0);
        cairo_move_to(p.cr, 100, 113);
        cairo_show_text(p.cr, kLine);
      });
  cairo_font_options_destroy(fo);
  SelectObject(p.ours.dc, old);
  DeleteObject(font);
}
BENCHMARK(BM_TextOutVsCairo);

// A skin's background: a 64 x 64 picture tiled over 400 x 300 with a
// pattern brush, beside cairo's repeating surface pattern.
void BM_PatternFillVsCairo(benchmark::State& st) {
  Pair p;
  BenchDib tile(64, 64);
  HBRUSH brush = CreatePatternBrush((HBITMAP)GetCurrentObject(tile.dc, OBJ_BITMAP));
  cairo_surface_t* ts = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(tile.px),
                                                            CAIRO_FORMAT_RGB24, 64, 64, 64 * 4);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(ts);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  RECT r{100, 100, 500, 400};
  SideBySide(
      st, [&] { FillRect(p.ours.dc, &r, brush); },
      [&] {
        cairo_set_source(p.cr, pat);
        cairo_rectangle(p.cr, 100, 100, 400, 300);
        cairo_fill(p.cr);
      });
  cairo_pattern_destroy(pat);
  cairo_surface_destroy(ts);
  DeleteObject(brush);
}
BENCHMARK(BM_PatternFillVsCairo);

// The whiteboard's other kinds: a rounded rectangle, an ellipse filled with
// a hatch (cairo: a repeating 8 x 8 pattern), and a 50-point pencil stroke
// with a 3-pixel pen (cairo: round caps and joins).
void BM_RoundRectVsCairo(benchmark::State& st) {
  Pair p;
  SideBySide(
      st, [&] { RoundRect(p.ours.dc, 100, 100, 300, 250, 40, 30); },
      [&] {
        cairo_t* cr = p.cr;
        const double l = 100.5, t = 100.5, r = 299.5, b = 249.5, rx = 20, ry = 15;
        cairo_new_path(cr);
        auto corner = [&](double cx, double cy, double a0) {
          cairo_save(cr);
          cairo_translate(cr, cx, cy);
          cairo_scale(cr, rx, ry);
          cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
          cairo_restore(cr);
        };
        corner(r - rx, t + ry, -M_PI / 2);
        corner(r - rx, b - ry, 0);
        corner(l + rx, b - ry, M_PI / 2);
        corner(l + rx, t + ry, M_PI);
        cairo_close_path(cr);
        p.FillStroke();
      });
}
BENCHMARK(BM_RoundRectVsCairo);

void BM_HatchedEllipseVsCairo(benchmark::State& st) {
  Pair p;
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(40, 120, 200));
  HGDIOBJ old = SelectObject(p.ours.dc, hatch);
  uint32_t tile[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) tile[y * 8 + x] = (x == y || x == 7 - y) ? 0x2878C8u : 0xFFFFFFu;
  cairo_surface_t* ts = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(tile), CAIRO_FORMAT_RGB24,
                                                            8, 8, 32);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(ts);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  SideBySide(
      st, [&] { Ellipse(p.ours.dc, 100, 100, 300, 250); },
      [&] {
        cairo_t* cr = p.cr;
        cairo_save(cr);
        cairo_translate(cr, 200, 175);
        cairo_scale(cr, 99.5, 74.5);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_set_source(cr, pat);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_stroke(cr);
      });
  cairo_pattern_destroy(pat);
  cairo_surface_destroy(ts);
  SelectObject(p.ours.dc, old);
  DeleteObject(hatch);
}
BENCHMARK(BM_HatchedEllipseVsCairo);

void BM_PencilStrokeVsCairo(benchmark::State& st) {
  Pair p;
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(200, 30, 90));
  HGDIOBJ old = SelectObject(p.ours.dc, wide);
  POINT pts[50];
  for (int k = 0; k < 50; ++k) pts[k] = POINT{300 + k * 7, 300 + (k % 5) * 7};
  SideBySide(
      st, [&] { Polyline(p.ours.dc, pts, 50); },
      [&] {
        cairo_t* cr = p.cr;
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, pts[0].x + 0.5, pts[0].y + 0.5);
        for (int k = 1; k < 50; ++k) cairo_line_to(cr, pts[k].x + 0.5, pts[k].y + 0.5);
        cairo_set_source_rgb(cr, 200 / 255.0, 30 / 255.0, 90 / 255.0);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1);
      });
  SelectObject(p.ours.dc, old);
  DeleteObject(wide);
}
BENCHMARK(BM_PencilStrokeVsCairo);

// A whiteboard page: 10,000 shapes (rectangles, ellipses, lines, polygons)
// of 4 to 60 pixels spread over the bitmap.
void BM_Mixed10000VsCairo(benchmark::State& st) {
  Pair p;
  struct Item {
    int kind, x, y, w, h;
  };
  std::vector<Item> items;
  uint32_t seed = 12345;
  auto rnd = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % uint32_t(n));
  };
  for (int i = 0; i < 10000; ++i) items.push_back(Item{i % 4, rnd(1200), rnd(950), 4 + rnd(56), 4 + rnd(56)});
  SideBySide(
      st,
      [&] {
        HDC dc = p.ours.dc;
        for (const Item& it : items) {
          switch (it.kind) {
            case 0: Rectangle(dc, it.x, it.y, it.x + it.w, it.y + it.h); break;
            case 1: Ellipse(dc, it.x, it.y, it.x + it.w, it.y + it.h); break;
            case 2:
              MoveToEx(dc, it.x, it.y, nullptr);
              LineTo(dc, it.x + it.w, it.y + it.h);
              break;
            case 3: {
              POINT t[3] = {{it.x, it.y + it.h}, {it.x + it.w / 2, it.y}, {it.x + it.w, it.y + it.h}};
              Polygon(dc, t, 3);
              break;
            }
          }
        }
      },
      [&] {
        cairo_t* cr = p.cr;
        for (const Item& it : items) {
          switch (it.kind) {
            case 0:
              cairo_rectangle(cr, it.x + 0.5, it.y + 0.5, it.w - 1, it.h - 1);
              p.FillStroke();
              break;
            case 1:
              cairo_save(cr);
              cairo_translate(cr, it.x + it.w / 2.0, it.y + it.h / 2.0);
              cairo_scale(cr, (it.w - 1) / 2.0, (it.h - 1) / 2.0);
              cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
              cairo_restore(cr);
              p.FillStroke();
              break;
            case 2:
              cairo_set_source_rgb(cr, 0, 0, 0);
              cairo_move_to(cr, it.x + 0.5, it.y + 0.5);
              cairo_line_to(cr, it.x + it.w + 0.5, it.y + it.h + 0.5);
              cairo_stroke(cr);
              break;
            case 3:
              cairo_move_to(cr, it.x + 0.5, it.y + it.h + 0.5);
              cairo_line_to(cr, it.x + it.w / 2 + 0.5, it.y + 0.5);
              cairo_line_to(cr, it.x + it.w + 0.5, it.y + it.h + 0.5);
              cairo_close_path(cr);
              p.FillStroke();
              break;
          }
        }
      });
}
BENCHMARK(BM_Mixed10000VsCairo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
