// OnlineModeStartWarningDialog: the modal warning before an online start. A title and a message chosen by
// the online-start check, and either the choice to cancel or to start anyway, or (when going on is not
// offered) a single close button. The constructor returns once the dialog has closed; result() then says
// whether the operator chose to start anyway.
#pragma once

#include "tk/interp.h"
#include "i18n/text_lookup.h"
#include "widgets/style.h"

#include <memory>
#include <string>

namespace photobooth {

/// One warning; the object outlives its window, which is gone once the constructor returns. GUI thread only.
///
/// Widget names under the dialog window: "outer" with "card"; in the card "hero" (label "headline"),
/// "message" and "buttons" with the ModernButtons "cancel" and, only when confirmable, "confirm".
class OnlineModeStartWarningDialog {
public:
  /// Builds the dialog over `parent` (centred over it while it is mapped, else on the screen, never left of
  /// or above the screen's origin), takes the grab and waits in a nested event loop until it has closed.
  /// The texts of `title_key` and `message_key` are looked up now.
  OnlineModeStartWarningDialog(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                               i18n::TextLookup language_getter, std::string title_key, std::string message_key,
                               bool confirmable = true);

  /// True only when the operator chose to start anyway.
  bool result() const { return result_; }
  const std::string& path() const { return path_; }
  bool confirmable() const { return confirmable_; }

private:
  std::string path_;
  bool confirmable_ = true;
  bool result_ = false;
};

} // namespace photobooth
