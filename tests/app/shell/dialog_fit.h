/*
 * Checks a shown dialog's layout against the sizes and places GTK allocated to its widgets, and
 * reports failures as gtest assertion results. PlacedChildren collects each visible child of a
 * container, plus each frame's title widget, with its rectangle moved into the dialog window's
 * coordinates. WidgetsFitTheDialog uses those rectangles with Contains and Overlap to find widgets
 * that leave the window or collide. KeepsTheTable pairs the container's children, by position,
 * with the entries of a control table and checks scaled places and relative order.
 */
#pragma once

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "app/shell/resources.h"

// Checks of a shown dialog's layout from the allocations GTK gave its widgets.
namespace shell_test {

// One widget found in a container, with the text used to name it in failure messages.
struct PlacedWidget {
  std::string name;
  GtkWidget* widget;
  GdkRectangle rect;  // in the dialog window's coordinates
};

// Builds a name such as the GTK type name followed by the button label, label text or frame label
// in quotes; any other widget, or one without text, gets empty quotes.
inline std::string WidgetName(GtkWidget* w) {
  const char* text = GTK_IS_BUTTON(w)  ? gtk_button_get_label(GTK_BUTTON(w))
                     : GTK_IS_LABEL(w) ? gtk_label_get_text(GTK_LABEL(w))
                     : GTK_IS_FRAME(w) ? gtk_frame_get_label(GTK_FRAME(w))
                                       : nullptr;
  return std::string(G_OBJECT_TYPE_NAME(w)) + " \"" + (text ? text : "") + "\"";
}

// Every visible child of the container, in order, and the title of every frame among them.
inline std::vector<PlacedWidget> PlacedChildren(GtkWidget* dialog, GtkWidget* container) {
  // Collects in the container's child order; a frame's title widget follows its frame directly.
  std::vector<PlacedWidget> placed;
  auto add = [&](GtkWidget* w, const std::string& name) {
    // Hidden widgets are left out, so they are neither checked for fitting nor for overlap.
    if (!gtk_widget_get_visible(w)) return;
    GdkRectangle r{0, 0, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
    // The allocation is re-based from the widget's own origin to the dialog's, so every rectangle
    // shares one coordinate system with the window rectangle.
    gtk_widget_translate_coordinates(w, dialog, 0, 0, &r.x, &r.y);
    placed.push_back({name, w, r});
  };
  GList* children = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* c = children; c; c = c->next) {
    GtkWidget* w = GTK_WIDGET(c->data);
    add(w, WidgetName(w));
    // A frame's title widget is checked as a widget of its own, so a title pushed outside the
    // window or over a neighbour is caught too.
    if (GtkWidget* title = GTK_IS_FRAME(w) ? gtk_frame_get_label_widget(GTK_FRAME(w)) : nullptr)
      add(title, "title of " + WidgetName(w));
  }
  g_list_free(children);
  return placed;
}

// Edges are inclusive: a rectangle equal to the outer one counts as contained.
inline bool Contains(const GdkRectangle& outer, const GdkRectangle& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// Comparisons are strict, so rectangles that only share an edge do not overlap; for a {0,0,10,10}
// and b {10,0,10,10}, b.x < a.x + a.width is 10 < 10, false.
inline bool Overlap(const GdkRectangle& a, const GdkRectangle& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

inline std::string Describe(const PlacedWidget& p) {
  return p.name + " at (" + std::to_string(p.rect.x) + ", " + std::to_string(p.rect.y) + ") " +
         std::to_string(p.rect.width) + " x " + std::to_string(p.rect.height);
}

// Every widget of the container lies inside the dialog window, and no two overlap, but for a frame
// around what it holds.
inline ::testing::AssertionResult WidgetsFitTheDialog(GtkWidget* dialog, GtkWidget* container) {
  // The window rectangle starts at 0,0 because PlacedChildren gives every rectangle in the
  // dialog's own coordinates.
  const GdkRectangle window{0, 0, gtk_widget_get_allocated_width(dialog), gtk_widget_get_allocated_height(dialog)};
  const std::vector<PlacedWidget> placed = PlacedChildren(dialog, container);
  if (placed.empty()) return ::testing::AssertionFailure() << "no widgets";
  std::string problems;
  for (size_t i = 0; i < placed.size(); ++i) {
    if (!Contains(window, placed[i].rect)) {
      problems += Describe(placed[i]) + " leaves the dialog of " + std::to_string(window.width) + " x " +
                  std::to_string(window.height) + "\n";
    }
    for (size_t j = i + 1; j < placed.size(); ++j) {
      const PlacedWidget& a = placed[i];
      const PlacedWidget& b = placed[j];
      // A frame may cover what lies wholly inside it, in either order of the pair; a partial
      // overlap with a frame is still a problem.
      const bool framed =
          (GTK_IS_FRAME(a.widget) && Contains(a.rect, b.rect)) || (GTK_IS_FRAME(b.widget) && Contains(b.rect, a.rect));
      if (Overlap(a.rect, b.rect) && !framed) {
        problems += Describe(a) + " overlaps " + Describe(b) + "\n";
      }
    }
  }
  if (problems.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << problems;
}

// The controls keep the table's arrangement: in the table's order along each axis (equal places
// stay equal), at least at their scaled places and sizes. A hidden control has no place to check.
inline ::testing::AssertionResult KeepsTheTable(GtkWidget* container, std::span<const shell::ControlSpec> table,
                                                double scale) {
  // Unlike PlacedChildren, hidden children are kept here and rectangles are taken in the
  // container's coordinates, so the i-th child lines up with the i-th table entry.
  GList* children = gtk_container_get_children(GTK_CONTAINER(container));
  std::vector<GdkRectangle> rects;
  std::vector<bool> shown;
  for (GList* c = children; c; c = c->next) {
    GtkWidget* w = GTK_WIDGET(c->data);
    shown.push_back(gtk_widget_get_visible(w));
    GdkRectangle r{0, 0, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
    gtk_widget_translate_coordinates(w, container, 0, 0, &r.x, &r.y);
    rects.push_back(r);
  }
  g_list_free(children);
  // Because children and entries are paired by index, a count mismatch makes every other check
  // meaningless.
  if (rects.size() != table.size())
    return ::testing::AssertionFailure() << rects.size() << " widgets for " << table.size() << " controls";
  // Gives -1, 0 or 1 for the direction of a difference, so only order is compared, not distances.
  auto sign = [](int d) { return (d > 0) - (d < 0); };
  for (size_t i = 0; i < table.size(); ++i) {
    if (!shown[i]) continue;
    const shell::ControlSpec& a = table[i];
    const GdkRectangle& r = rects[i];
    // Only x, y and width are compared with the scaled table; for a control at x 110 with scale
    // 1.5 the widget must start at 165 or later. The height is not compared.
    if (r.x < static_cast<int>(a.x * scale) || r.y < static_cast<int>(a.y * scale) ||
        r.width < static_cast<int>(a.width * scale))
      return ::testing::AssertionFailure() << "control " << i << " lies before its scaled place or is narrower";
    for (size_t j = 0; j < table.size(); ++j) {
      if (!shown[j]) continue;
      const shell::ControlSpec& b = table[j];
      // Every pair of shown controls must keep the table's order on both axes, and equal table
      // places must stay equal in pixels: OK at 110 and Apply at 54 require Apply's widget left of
      // OK's.
      if (sign(b.x - a.x) != sign(rects[j].x - r.x) || sign(b.y - a.y) != sign(rects[j].y - r.y))
        return ::testing::AssertionFailure() << "controls " << i << " and " << j << " changed their order";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace shell_test
