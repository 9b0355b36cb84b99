#include "widgets/frames.h"

#include <algorithm>

#include "base/text.h"
#include "widgets/shapes.h"

namespace widgets {

namespace {

// The wheel events of every system: Windows and macOS report <MouseWheel>, X11 buttons 4 and 5.
constexpr const char* kWheelEvents[] = {"<MouseWheel>", "<Button-4>", "<Button-5>"};

bool has_option(const OptionList& options, std::string_view name) {
  return std::any_of(options.begin(), options.end(), [&](const auto& entry) { return entry.first == name; });
}

} // namespace

// --- ModernFrame ---------------------------------------------------------------------------------------

ModernFrame::ModernFrame(tk::Interp& interp, const Style& style, const std::string& parent, OptionList options,
                         const std::string& name)
    : path_(child_path(interp, parent, name, "frame")) {
  const OptionList defaults = {{"bg", style.colors.card_bg},
                               {"relief", "flat"},
                               {"borderwidth", 0},
                               {"highlightbackground", style.colors.border},
                               {"highlightcolor", style.colors.border},
                               {"highlightthickness", 2}};
  for (const auto& entry : defaults) {
    if (!has_option(options, entry.first)) options.push_back(entry);
  }
  std::vector<tk::Obj> words{"frame", path_};
  append_options(words, options);
  interp.call(words);
}

// --- RoundedCard ---------------------------------------------------------------------------------------

// The card's state, held by its canvas's resize command (deleted with the canvas).
struct RoundedCard::Impl {
  tk::Interp& interp;
  std::string path;
  std::string canvas;
  std::string body;
  std::string window_id{};
  std::string card_bg{};
  std::string border_color{};
  int corner_radius = 0;
  int border_width = 0;
  int padding = 0;

  void on_canvas_configure(int event_width, int event_height);
  void draw_background(int width, int height);
};

void RoundedCard::Impl::on_canvas_configure(int event_width, int event_height) {
  const int width = std::max(event_width, 2);
  const int height = std::max(event_height, 2);
  const int inner_width = std::max(1, width - 2 * padding);
  const int inner_height = std::max(1, height - 2 * padding);
  interp.call({canvas, "coords", window_id, padding, padding});
  interp.call({canvas, "itemconfigure", window_id, "-width", inner_width, "-height", inner_height});
  draw_background(width, height);
}

void RoundedCard::Impl::draw_background(int width, int height) {
  interp.call({canvas, "delete", "card"});
  const int radius = std::min(corner_radius, std::max(4, height / 2));
  _draw_rounded_rect(interp, canvas, border_width, border_width, width - border_width, height - border_width, radius,
                     {{"fill", card_bg}, {"outline", border_color}, {"width", border_width}, {"tags", "card"}});
}

RoundedCard::RoundedCard(tk::Interp& interp, const Style& style, const std::string& parent, Options options) {
  const std::string path = child_path(interp, parent, options.name, "card");
  impl_ = std::make_shared<Impl>(
      Impl{.interp = interp, .path = path, .canvas = path + ".canvas", .body = path + ".canvas.body"});
  Impl& card = *impl_;

  const std::string bg = options.bg ? *options.bg : surrounding_background(interp, style, parent);
  interp.call({"frame", path, "-background", bg, "-highlightthickness", 0, "-borderwidth", 0});
  card.card_bg = options.card_bg ? *options.card_bg : style.colors.card_bg;
  card.border_color = options.border_color ? *options.border_color : style.colors.border;
  card.corner_radius = options.corner_radius;
  card.border_width = options.border_width;
  card.padding = options.padding;

  interp.call({"canvas", card.canvas, "-background", bg, "-highlightthickness", 0, "-borderwidth", 0});
  interp.call({"pack", card.canvas, "-fill", "both", "-expand", 1});
  interp.call({"frame", card.body, "-background", card.card_bg, "-borderwidth", 0, "-highlightthickness", 0});
  card.window_id =
      interp.call({card.canvas, "create", "window", card.padding, card.padding, "-window", card.body, "-anchor", "nw"});

  // Nothing is drawn before the canvas's first <Configure>.
  auto self = impl_;
  interp.bind(card.canvas, "<Configure>",
              [self](const tk::Interp::Args& args) {
                if (args.size() >= 2)
                  self->on_canvas_configure(self->interp.get_int(args[0]), self->interp.get_int(args[1]));
              },
              {"%w", "%h"});
}

RoundedCard::RoundedCard(tk::Interp& interp, const Style& style, const std::string& parent)
    : RoundedCard(interp, style, parent, Options{}) {}

const std::string& RoundedCard::path() const { return impl_->path; }
const std::string& RoundedCard::canvas() const { return impl_->canvas; }
const std::string& RoundedCard::body() const { return impl_->body; }
const std::string& RoundedCard::window_id() const { return impl_->window_id; }
const std::string& RoundedCard::card_bg() const { return impl_->card_bg; }
const std::string& RoundedCard::border_color() const { return impl_->border_color; }
int RoundedCard::corner_radius() const { return impl_->corner_radius; }
int RoundedCard::border_width() const { return impl_->border_width; }
int RoundedCard::padding() const { return impl_->padding; }

// --- ScrollableFrame -----------------------------------------------------------------------------------

// The frame's state, held by its Tcl commands (deleted with the outer frame).
struct ScrollableFrame::Impl {
  tk::Interp& interp;
  std::string path;
  std::string canvas;
  std::string scrollbar;
  std::string content;
  std::string window_id{};
  /// The script that the application-wide wheel bindings run while this frame holds them.
  std::string wheel_script{};
  bool applying_rule = false;

  void on_content_configure();
  void on_canvas_configure(const std::string& event_width);
  void update_scrollbar_visibility();
  void bind_mousewheel();
  void unbind_mousewheel();
  void release_mousewheel_if_held();
  void on_mousewheel(const std::string& button, const std::string& delta);
  bool content_fits() const;
};

void ScrollableFrame::Impl::on_content_configure() {
  interp.call({canvas, "configure", "-scrollregion", interp.call_obj({canvas, "bbox", "all"})});
  update_scrollbar_visibility();
}

void ScrollableFrame::Impl::on_canvas_configure(const std::string& event_width) {
  // The content always spans the whole width of the view.
  interp.call({canvas, "itemconfigure", window_id, "-width", event_width});
  update_scrollbar_visibility();
  // The geometry work run in there may redraw the canvas before the new width has reached the content,
  // which then keeps its own requested width (a form wider than the view, laid out before its window was
  // first shown). Setting the width once more after that work makes the next redraw apply it.
  if (interp.window_exists(canvas)) {
    interp.call({canvas, "itemconfigure", window_id, "-width", interp.call_int({"winfo", "width", canvas})});
  }
}

bool ScrollableFrame::Impl::content_fits() const {
  return interp.call_int({"winfo", "reqheight", content}) <= interp.call_int({"winfo", "height", canvas});
}

void ScrollableFrame::Impl::update_scrollbar_visibility() {
  // "update idletasks" runs the geometry work, whose resizes call back into the two handlers above. The
  // outer run decides with the sizes all of that left behind, so an inner run would only repeat it.
  if (applying_rule) return;
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running(applying_rule);

  interp.update_idletasks();
  if (!interp.window_exists(canvas)) return;
  if (!content_fits()) {
    interp.call({"grid", scrollbar}); // back into its cell, with the settings "grid remove" kept
  } else {
    interp.call({"grid", "remove", scrollbar});
    interp.call({canvas, "yview", "moveto", 0});
  }
}

void ScrollableFrame::Impl::bind_mousewheel() {
  for (const char* event : kWheelEvents) interp.call({"bind", "all", event, wheel_script});
}

void ScrollableFrame::Impl::unbind_mousewheel() {
  for (const char* event : kWheelEvents) interp.call({"bind", "all", event, ""});
}

void ScrollableFrame::Impl::release_mousewheel_if_held() {
  // A frame destroyed while it holds the wheel (its dialog closed under the pointer) would leave bindings
  // to a command that no longer exists.
  if (interp.call({"bind", "all", "<MouseWheel>"}) == wheel_script) unbind_mousewheel();
}

void ScrollableFrame::Impl::on_mousewheel(const std::string& button, const std::string& delta) {
  if (content_fits()) return;
  long long step = 0;
  const auto number = base::parse_whole_number(button);
  if (number == 4) {
    step = -1;
  } else if (number == 5) {
    step = 1;
  } else {
    // One unit per notch of 120, truncated toward zero; a finer wheel's smaller deltas do not scroll.
    step = -(base::parse_whole_number(delta).value_or(0) / 120);
  }
  interp.call({canvas, "yview", "scroll", step, "units"});
}

ScrollableFrame::ScrollableFrame(tk::Interp& interp, const Style& style, const std::string& parent,
                                 const std::string& bg, const std::string& content_bg, OptionList options,
                                 const std::string& name) {
  const std::string path = child_path(interp, parent, name, "scroll");
  impl_ = std::make_shared<Impl>(Impl{.interp = interp,
                                      .path = path,
                                      .canvas = path + ".canvas",
                                      .scrollbar = path + ".scrollbar",
                                      .content = path + ".canvas.content"});
  Impl& frame = *impl_;

  const std::string outer_bg = bg.empty() ? surrounding_background(interp, style, parent) : bg;
  const std::string inner_bg = content_bg.empty() ? outer_bg : content_bg;

  std::vector<tk::Obj> words{"frame", path, "-background", outer_bg, "-highlightthickness", 0, "-borderwidth", 0};
  append_options(words, options);
  interp.call(words);

  interp.call({"canvas", frame.canvas, "-background", inner_bg, "-highlightthickness", 0, "-borderwidth", 0});
  interp.call(
      {"ttk::scrollbar", frame.scrollbar, "-orient", "vertical", "-command", tk::Obj::list({frame.canvas, "yview"})});
  interp.call({"frame", frame.content, "-background", inner_bg});
  frame.window_id = interp.call({frame.canvas, "create", "window", 0, 0, "-window", frame.content, "-anchor", "nw"});
  interp.call({frame.canvas, "configure", "-yscrollcommand", tk::Obj::list({frame.scrollbar, "set"})});

  interp.call({"grid", frame.canvas, "-row", 0, "-column", 0, "-sticky", "nsew"});
  interp.call({"grid", frame.scrollbar, "-row", 0, "-column", 1, "-sticky", "ns"});
  interp.call({"grid", "rowconfigure", path, 0, "-weight", 1});
  interp.call({"grid", "columnconfigure", path, 0, "-weight", 1});

  auto self = impl_;
  interp.bind(frame.content, "<Configure>", [self](const tk::Interp::Args&) { self->on_content_configure(); });
  interp.bind(frame.canvas, "<Configure>",
              [self](const tk::Interp::Args& args) {
                if (!args.empty()) self->on_canvas_configure(args[0]);
              },
              {"%w"});
  interp.bind(path, "<Enter>", [self](const tk::Interp::Args&) { self->bind_mousewheel(); });
  interp.bind(path, "<Leave>", [self](const tk::Interp::Args&) { self->unbind_mousewheel(); });
  interp.bind(frame.canvas, "<Destroy>", [self](const tk::Interp::Args&) { self->release_mousewheel_if_held(); });

  // The application-wide wheel bindings run this while the pointer is over the frame; the frame owns it.
  const std::string wheel = interp.command(
      [self](const tk::Interp::Args& args) {
        if (args.size() >= 2) self->on_mousewheel(args[0], args[1]);
      },
      path);
  frame.wheel_script = tk::Interp::bind_script(wheel, {"%b", "%D"});
}

const std::string& ScrollableFrame::path() const { return impl_->path; }
const std::string& ScrollableFrame::canvas() const { return impl_->canvas; }
const std::string& ScrollableFrame::scrollbar() const { return impl_->scrollbar; }
const std::string& ScrollableFrame::content() const { return impl_->content; }
const std::string& ScrollableFrame::window_id() const { return impl_->window_id; }

} // namespace widgets
