// StatusAgentApp members of the software update check: the start on the GUI thread, the worker, and the
// boxes of its outcome over the open service menu or the main window.
#include "app/status_agent_app.h"

#include "base/log.h"
#include "service/gui/service_menu_dialog.h"

namespace app {

namespace {

// Turns the outcome's argument list, whose length is known only at run time, into the text
// arguments the lookup takes.
std::string outcome_text(const StatusAgentApp& app, const std::string& key, const std::vector<std::string>& args) {
  std::vector<i18n::TextArg> text_args(args.begin(), args.end());
  return i18n::lookup_text(app.current_language(), key, text_args).text;
}

} // namespace

// A manual check ignores the auto-update setting; an automatic one stops here when it is switched
// off, before the gate is touched.
void StatusAgentApp::check_for_software_updates(bool manual) {
  const std::string parent = _get_update_dialog_parent();
  if (!manual && !_is_auto_update_check_enabled()) return;
  // The gate lets one check run at a time. A refused caller must return without calling end, since
  // the gate belongs to the check still running. Once taken, it is released by
  // _handle_software_update_result or, when no hand-over is possible, by the worker.
  if (!update_check_gate.try_begin()) {
    reporting::UpdateCheckOutcome busy = reporting::update_check_busy_outcome(manual);
    if (busy.kind == reporting::UpdateCheckOutcome::Kind::Info) {
      tk.show_info(parent, get_string(busy.title_key), get_string(busy.message_key));
    }
    return;
  }
  auto work = [this, manual] { _software_update_check_worker(manual); };
  try {
    if (update_check_thread_starter) {
      update_check_thread_starter(work);
    } else {
      background.run("Update check failed: ", work);
    }
  } catch (const std::exception& e) {
    // No worker: the check is over before it began, and ends as a failed one.
    reporting::UpdateCheckResult failed;
    failed.latest_version = std::string(APP_VERSION);
    failed.error = e.what();
    // Going through the normal handler also releases the gate, so a thread that could not start
    // does not block later checks.
    _handle_software_update_result(failed, manual);
  }
}

bool StatusAgentApp::_is_auto_update_check_enabled() const {
  try {
    return reporting::auto_update_check_enabled(config.get("auto_update_check"));
  } catch (const std::exception&) {
    // A setting that cannot be read counts as switched on.
    return true;
  }
}

void StatusAgentApp::_software_update_check_worker(bool manual) {
  reporting::UpdateCheckResult result =
      reporting::run_software_update_check(APP_VERSION, [this] { return _fetch_software_update_manifest(); });
  // Without a main window no check can start again, so a result dropped after its hand-over may leave the
  // gate closed; one that was not handed over at all ends it here.
  if (!background.deliver([this, result, manual] { _handle_software_update_result(result, manual); })) {
    update_check_gate.end();
  }
}

void StatusAgentApp::_handle_software_update_result(const reporting::UpdateCheckResult& result, bool manual) {
  // Released before any box opens, so a question left unanswered does not hold the gate.
  update_check_gate.end();
  if (!root_exists()) return;
  // Looked up again because the service menu may have been opened or closed while the check ran.
  const std::string parent = _get_update_dialog_parent();
  reporting::UpdateCheckOutcome outcome = reporting::update_check_outcome(result, manual, APP_VERSION);
  using Kind = reporting::UpdateCheckOutcome::Kind;
  switch (outcome.kind) {
  case Kind::Nothing:
    return;
  case Kind::Print:
    base::print_line(outcome.printed);
    return;
  case Kind::Info:
    tk.show_info(parent, get_string(outcome.title_key), outcome_text(*this, outcome.message_key, outcome.message_args));
    return;
  case Kind::Warning:
    tk.show_warning(parent, get_string(outcome.title_key),
                    outcome_text(*this, outcome.message_key, outcome.message_args));
    return;
  case Kind::Question:
    // The page opens only after a yes, and only if the outcome carries an address.
    if (tk.ask_yes_no(parent, get_string(outcome.title_key),
                      outcome_text(*this, outcome.message_key, outcome.message_args)) &&
        outcome.open_on_yes) {
      system.open_url(*outcome.open_on_yes);
    }
    return;
  }
}

// Prefers the service menu while its window exists, so that boxes appear over it, and otherwise
// falls back to the main window.
std::string StatusAgentApp::_get_update_dialog_parent() {
  try {
    const std::optional<std::string>& menu = service_menu_state->service_menu_dialog;
    if (menu && tk.window_exists(*menu)) return *menu;
  } catch (const tk::TclError&) {
    // A window that cannot be asked about counts as gone.
  }
  return root;
}

} // namespace app
