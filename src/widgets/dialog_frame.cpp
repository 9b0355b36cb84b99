/*
 * Builds the shared dialog pieces entirely in their constructors, by running Tk commands from the
 * outer window inwards, since Tk refuses a child whose parent does not exist; only the window
 * paths are kept.
 */
#include "widgets/dialog_frame.h"

#include "widgets/frames.h"

namespace widgets {

HeaderBand::HeaderBand(tk::Interp& interp, const Style& style, const std::string& window, Options options)
    : path_(window + ".header"), title_(path_ + ".title") {
  interp.call({"frame", path_, "-background", style.colors.primary, "-height", 60});
  interp.call({"pack", path_, "-fill", "x"});
  // Without this the frame would shrink to fit the packed title and its height of 60 would have no
  // effect.
  interp.call({"pack", "propagate", path_, 0});
  std::vector<tk::Obj> label{
      "label",       title_,  "-text",       options.text,        "-font", style.font(options.font_size, "bold"),
      "-foreground", "white", "-background", style.colors.primary};
  if (options.flat_title) {
    label.emplace_back("-borderwidth");
    label.emplace_back(0);
  }
  interp.call(label);
  if (options.centred) {
    interp.call({"pack", title_, "-expand", 1});
  } else {
    interp.call({"pack", title_, "-pady", 15});
  }
}

BorderedCard::BorderedCard(tk::Interp& interp, const Style& style, const std::string& parent, Options options) {
  std::string holder = parent;
  std::string name = options.name;
  // For a parent ".d" the holder becomes ".d.outer", and `options.name` is not used.
  if (options.margin) {
    holder = parent + ".outer";
    name = "card";
    interp.call({"frame", holder, "-background", style.colors.bg});
    interp.call({"pack", holder, "-fill", "both", "-expand", 1, "-padx", options.margin->width, "-pady",
                 options.margin->height});
  }
  // ModernFrame adds only the options missing here, so the ring is 1 pixel instead of its default
  // 2. Both highlight colours are equal, which keeps the ring unchanged when focus moves.
  path_ = ModernFrame(interp, style, holder,
                      {{"bg", options.bg.empty() ? style.colors.card_bg : options.bg},
                       {"highlightbackground", options.border.empty() ? style.colors.border : options.border},
                       {"highlightcolor", options.border.empty() ? style.colors.border : options.border},
                       {"highlightthickness", 1}},
                      name)
              .path();
  if (options.margin) interp.call({"pack", path_, "-fill", "both", "-expand", 1});
}

} // namespace widgets
