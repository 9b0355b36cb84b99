#include "widgets/modern_button.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "theme/colors.h"
#include "widgets/shapes.h"

namespace widgets {

// The button's state. Its Tcl commands hold it (they are deleted with the canvas); timers hold it weakly, so
// a repaint queued for a button whose window has gone does nothing.
struct ModernButton::Impl : std::enable_shared_from_this<Impl> {
  // Only stores its arguments. The window is made in build(), because build() calls
  // shared_from_this(), which works only once a shared_ptr owns the object.
  Impl(tk::Interp& interp, std::string path) : interp(interp), path(std::move(path)) {}

  tk::Interp& interp;
  const std::string path;

  Command command;
  std::string text;
  std::string font;
  int corner_radius = 0;
  int padding_x = 0;
  int padding_y = 0;
  int min_width = 0;
  int min_height = 0;
  std::string text_anchor;
  std::string justify;
  std::string normal_bg;
  std::string hover_bg;
  std::string active_bg;
  std::string text_color;
  std::string disabled_bg;
  std::string disabled_fg;
  int preferred_height = 0;
  std::string current_bg;
  std::string current_fg;
  bool hovering = false;
  bool pressed = false;
  std::string state = "normal";
  bool redraw_pending = false;
  bool width_from_caption = false;
  bool wrap_caption = false;
  std::string invoke_command;

  void build(const Style& style, const std::string& parent, Options options);
  bool disabled() const { return state == "disabled"; }
  int compute_preferred_height() const;
  int caption_inset(int height) const { return static_cast<int>(std::ceil(padding_x + radius_for(height) / 3.0)); }
  int caption_width() const;
  // The width a wrapped caption may take: inside the insets the repaint keeps, or for a centred caption
  // inside the horizontal padding alone.
  int wrap_room(int width, int height) const {
    return width - 2 * (base::to_lower_ascii(text_anchor) == "center" ? padding_x : caption_inset(height));
  }
  void fit_wrapped_caption(int width);
  int radius_for(int height) const { return std::min(corner_radius, std::max(4, height / 2)); }
  void request_caption_width();
  void queue_redraw(bool at_idle);
  void redraw();
  void set_state(const std::string& value);
  std::optional<std::string> configure(const Changes& changes);

  void on_configure();
  void on_enter();
  void on_leave();
  void on_press();
  void on_release(const std::string& root_x, const std::string& root_y);
};

void ModernButton::Impl::build(const Style& style, const std::string& parent, Options options) {
  // The options in their fixed order: each default follows the values taken before it.
  command = std::move(options.command);
  text = std::move(options.text);
  font = options.font ? *options.font : style.font(12, "bold");
  corner_radius = options.corner_radius;
  padding_x = options.padx;
  padding_y = options.pady;
  min_width = options.min_width;
  min_height = options.min_height;
  text_anchor = options.anchor;
  justify = options.justify;
  const std::string master_bg = options.master_bg ? *options.master_bg : surrounding_background(interp, style, parent);
  normal_bg = options.bg ? *options.bg : style.colors.primary;
  hover_bg = options.hover_bg ? *options.hover_bg : theme::_shade_color(normal_bg, -0.12);
  active_bg = options.active_bg ? *options.active_bg : theme::_shade_color(normal_bg, -0.2);
  text_color = options.fg ? *options.fg : _contrasting_text(normal_bg);
  // Computed once: later changes of bg or fg leave the disabled look as it was.
  disabled_bg = theme::_blend_colors(normal_bg, master_bg, 0.6);
  disabled_fg = theme::_blend_colors(text_color, master_bg, 0.6);
  const std::string starting_state = options.state;
  width_from_caption = options.width_from_caption;
  wrap_caption = options.wrap_caption;

  preferred_height = compute_preferred_height();
  interp.call({"canvas", path, "-highlightthickness", 0, "-borderwidth", 0, "-background", master_bg, "-cursor",
               options.cursor, "-height", preferred_height});
  request_caption_width();

  current_bg = normal_bg;
  current_fg = text_color;
  hovering = false;
  pressed = false;
  state = "normal";

  auto self = shared_from_this();
  interp.bind(path, "<Configure>", [self](const tk::Interp::Args&) { self->on_configure(); });
  interp.bind(path, "<Enter>", [self](const tk::Interp::Args&) { self->on_enter(); });
  interp.bind(path, "<Leave>", [self](const tk::Interp::Args&) { self->on_leave(); });
  interp.bind(path, "<ButtonPress-1>", [self](const tk::Interp::Args&) { self->on_press(); });
  interp.bind(path, "<ButtonRelease-1>",
              [self](const tk::Interp::Args& args) {
                if (args.size() >= 2) self->on_release(args[0], args[1]);
              },
              {"%X", "%Y"});
  invoke_command = interp.command(
      [self](const tk::Interp::Args&) {
        Command run = self->command;
        if (run) run();
      },
      path);

  redraw_pending = false;
  if (starting_state != "normal") set_state(starting_state);
  queue_redraw(false);
}

// A line height of 19 with padding_y 10 gives 39, which a min_height of 36 leaves alone and one of
// 44 raises to 44.
int ModernButton::Impl::compute_preferred_height() const {
  const int linespace = interp.call_int({"font", "metrics", font, "-linespace"});
  return std::max(min_height, linespace + 2 * padding_y);
}

void ModernButton::Impl::request_caption_width() {
  if (!width_from_caption) return;
  // The caption's inset from the body's edge, as the repaint places it, on either side.
  interp.call(
      {path, "configure", "-width", std::max(min_width, caption_width() + 2 * caption_inset(preferred_height))});
}

void ModernButton::Impl::queue_redraw(bool at_idle) {
  std::weak_ptr<Impl> weak = weak_from_this();
  auto repaint = [weak] {
    auto self = weak.lock();
    // The weak pointer alone is not enough: a ModernButton handle can keep the state alive after
    // its window was destroyed, and drawing would then fail.
    if (self && self->interp.window_exists(self->path)) self->redraw();
  };
  if (at_idle) {
    interp.after_idle(repaint);
  } else {
    interp.after(0, repaint);
  }
}

int ModernButton::Impl::caption_width() const {
  int caption = 0;
  for (const std::string& line : base::split_lines(text)) {
    caption = std::max(caption, interp.call_int({"font", "measure", font, line}));
  }
  return caption;
}

// Asks for the height the caption needs once wrapped at the body's `width`, where it is wider.
void ModernButton::Impl::fit_wrapped_caption(int width) {
  const int room = wrap_room(width, preferred_height);
  int needed = compute_preferred_height();
  if (room > 0 && caption_width() > room) {
    const std::string probe = path + ".wrap_probe";
    interp.call({"label", probe, "-text", text, "-font", font, "-wraplength", room, "-justify", justify,
                 "-borderwidth", 0, "-padx", 0, "-pady", 0, "-highlightthickness", 0});
    needed = std::max(needed, interp.call_int({"winfo", "reqheight", probe}) + 2 * padding_y);
    interp.call({"destroy", probe});
  }
  if (needed == preferred_height) return;
  preferred_height = needed;
  interp.call({path, "configure", "-height", preferred_height});
}

void ModernButton::Impl::redraw() {
  redraw_pending = false;
  interp.call({path, "delete", "all"});
  if (wrap_caption) {
    // Before its first layout the canvas is one pixel wide: its requested width stands in.
    const int laid_out = interp.call_int({"winfo", "width", path});
    fit_wrapped_caption(std::max(min_width, laid_out > 1 ? laid_out : interp.call_int({"winfo", "reqwidth", path})));
  }
  const int width = std::max(min_width, interp.call_int({"winfo", "width", path}));
  const int height = std::max(preferred_height, interp.call_int({"winfo", "height", path}));
  const int radius = radius_for(height);

  _draw_rounded_rect(interp, path, 1, 1, width - 1, height - 1, radius,
                     {{"fill", current_bg}, {"outline", ""}, {"tags", "btn-bg"}});
  _draw_rounded_rect(
      interp, path, 1, 1, width - 1, height - 1, radius,
      {{"fill", ""}, {"outline", theme::_shade_color(current_bg, -0.3)}, {"width", 1}, {"tags", "btn-border"}});

  const std::string anchor = base::to_lower_ascii(text_anchor);
  double x = width / 2.0;
  const char* item_anchor = "center";
  if (anchor == "w") {
    x = padding_x + radius / 3.0;
    item_anchor = "w";
  } else if (anchor == "e") {
    x = width - padding_x - radius / 3.0;
    item_anchor = "e";
  }
  const double y = height / 2.0;
  std::vector<tk::Obj> caption{path,       "create", "text",      x,          y,       "-text",
                               text,       "-font",  font,        "-fill",    current_fg, "-anchor",
                               item_anchor, "-tags", "btn-text", "-justify", justify};
  const int room = wrap_room(width, height);
  if (wrap_caption && room > 0 && caption_width() > room) {
    caption.emplace_back("-width");
    caption.emplace_back(room);
  }
  interp.call(caption);
}

// Any value but "disabled" gives the enabled look. It repaints at once, so the canvas must already
// exist.
void ModernButton::Impl::set_state(const std::string& value) {
  state = value;
  if (disabled()) {
    current_bg = disabled_bg;
    current_fg = disabled_fg;
  } else {
    current_fg = text_color;
    current_bg = hovering ? hover_bg : normal_bg;
  }
  redraw();
}

std::optional<std::string> ModernButton::Impl::configure(const Changes& changes) {
  bool repaint = false;
  if (changes.text) {
    text = *changes.text;
    repaint = true;
  }
  if (changes.font) {
    font = *changes.font;
    preferred_height = compute_preferred_height();
    interp.call({path, "configure", "-height", preferred_height});
    repaint = true;
  }
  if (changes.text || changes.font) request_caption_width();
  if (changes.bg) {
    normal_bg = *changes.bg;
    // A new bg replaces earlier hover and active colours, even explicit ones. A hover_bg in the
    // same call is applied afterwards and wins.
    hover_bg = theme::_shade_color(normal_bg, -0.12);
    active_bg = theme::_shade_color(normal_bg, -0.2);
    repaint = true;
  }
  if (changes.hover_bg) {
    hover_bg = *changes.hover_bg;
    repaint = true;
  }
  if (changes.fg) {
    text_color = *changes.fg;
    repaint = true;
  }
  // Comes after the colour changes, so its repaint uses them, and before the final repaint, which
  // reads disabled().
  if (changes.state) set_state(*changes.state);
  if (changes.command) command = *changes.command;

  // Stays empty unless canvas options were passed; then it is Tcl's reply to the canvas's
  // configure.
  std::optional<std::string> answer;
  if (!changes.canvas_options.empty()) {
    std::vector<tk::Obj> words{path, "configure"};
    append_options(words, changes.canvas_options);
    answer = interp.call(words);
  }
  if (repaint) {
    current_fg = disabled() ? disabled_fg : text_color;
    current_bg = disabled() ? disabled_bg : (hovering ? hover_bg : normal_bg);
    redraw();
  }
  return answer;
}

void ModernButton::Impl::on_configure() {
  // One repaint per burst of resizes.
  if (redraw_pending) return;
  redraw_pending = true;
  queue_redraw(true);
}

void ModernButton::Impl::on_enter() {
  if (disabled()) return;
  // Noted even during a press, since on_release() picks the colour from it.
  hovering = true;
  if (pressed) return;
  current_bg = hover_bg;
  redraw();
}

void ModernButton::Impl::on_leave() {
  // Cleared even while disabled, so that a button enabled after the pointer has left does not come
  // back in its hover colour.
  hovering = false;
  if (disabled()) return;
  // Leaving cancels a held press, even when the pointer comes back before the release.
  current_bg = normal_bg;
  pressed = false;
  redraw();
}

void ModernButton::Impl::on_press() {
  if (disabled()) return;
  pressed = true;
  current_bg = active_bg;
  redraw();
}

void ModernButton::Impl::on_release(const std::string& root_x, const std::string& root_y) {
  if (disabled() || !pressed) return;
  pressed = false;
  // Asks which window is really under the pointer, so a release over another window covering the
  // button does not count as a click.
  const bool inside = interp.call({"winfo", "containing", "-displayof", path, root_x, root_y}) == path;
  current_bg = hovering && inside ? hover_bg : normal_bg;
  // Repainted before the command runs, as the command may destroy the canvas.
  redraw();
  if (inside && command) {
    // A copy: the command may replace itself through configure or destroy this button's window. Nothing of
    // the button is touched after it returns.
    Command run = command;
    run();
  }
}

ModernButton::ModernButton(tk::Interp& interp, const Style& style, const std::string& parent, Options options) {
  const std::string path = child_path(interp, parent, options.name, "button");
  impl_ = std::make_shared<Impl>(interp, path);
  impl_->build(style, parent, std::move(options));
}

ModernButton::ModernButton(tk::Interp& interp, const Style& style, const std::string& parent)
    : ModernButton(interp, style, parent, Options{}) {}

const std::string& ModernButton::path() const { return impl_->path; }

std::optional<std::string> ModernButton::configure(const Changes& changes) { return impl_->configure(changes); }

// Keys come without the dash. The first three are the button's own values; anything else goes to
// the canvas, so "bg" answers with the colour behind the card, not with normal_bg.
std::string ModernButton::cget(const std::string& key) const {
  if (key == "text") return impl_->text;
  if (key == "state") return impl_->state;
  if (key == "command") return impl_->command ? impl_->invoke_command : std::string();
  return impl_->interp.call({impl_->path, "cget", "-" + key});
}

// These accessors return references into the shared state: a later configure() shows through them,
// and they still answer after the window has gone, as long as a handle remains.
const ModernButton::Command& ModernButton::command() const { return impl_->command; }
const std::string& ModernButton::text() const { return impl_->text; }
const std::string& ModernButton::state() const { return impl_->state; }
const std::string& ModernButton::normal_bg() const { return impl_->normal_bg; }
const std::string& ModernButton::hover_bg() const { return impl_->hover_bg; }
const std::string& ModernButton::active_bg() const { return impl_->active_bg; }
const std::string& ModernButton::text_color() const { return impl_->text_color; }
const std::string& ModernButton::disabled_bg() const { return impl_->disabled_bg; }
const std::string& ModernButton::disabled_fg() const { return impl_->disabled_fg; }

} // namespace widgets
