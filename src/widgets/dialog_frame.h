// The frame pieces that dialogs share: the header band across the top of a dialog, and the card with a thin
// border that a card dialog sets on the palette's background.
#pragma once

#include <optional>
#include <string>

#include "tk/interp.h"
#include "widgets/modal_dialog.h"
#include "widgets/style.h"

namespace widgets {

/// The band across the top of a dialog: a frame "header" in the palette's "primary", packed at the top of
/// `window` across its whole width and a fixed 60 pixels high whatever its title needs, holding the label
/// "title" in bold white. Creating it is all there is; it keeps no state. GUI thread only.
class HeaderBand {
public:
  struct Options {
    std::string text{};
    int font_size = 16;
    /// The title without its one-pixel border, which a tall font needs to stay whole in the band.
    bool flat_title = false;
    /// The title centred in the band's height; otherwise it sits 15 pixels below the band's top edge.
    bool centred = false;
  };

  HeaderBand(tk::Interp& interp, const Style& style, const std::string& window, Options options);

  const std::string& path() const { return path_; }
  const std::string& title() const { return title_; }

private:
  std::string path_;
  std::string title_;
};

/// A card framed by a one-pixel ring (a ModernFrame with the thinner ring), optionally set off from its
/// parent's edges by a margin on the palette's "bg". Creating it is all there is; it keeps no state. GUI
/// thread only.
class BorderedCard {
public:
  struct Options {
    /// The card's background and ring; empty: the palette's "card_bg" and "border".
    std::string bg{};
    std::string border{};
    /// With a margin the card fills an "outer" frame on the palette's "bg", which fills `parent` that far
    /// from its edges (width left and right, height above and below), and is named "card"; without one
    /// the card is made under `parent` as `name` and placed by its caller.
    std::optional<Size> margin{};
    std::string name = "card";
  };

  BorderedCard(tk::Interp& interp, const Style& style, const std::string& parent, Options options);

  /// The card, the parent of its content.
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

} // namespace widgets
