/*
 * Turns a service state into what the panel shows and does. Of picks the texts, ActionOnClick
 * picks the action for a click from the same state, and ActionName gives the word by which
 * TThreadGestioServei chooses its call. An absent state leads to creation on both paths.
 */
#include "config/ServicePanelState.h"

namespace {

struct TStateTexts
{
    const char *Word;
    const char *Sentence;
};

// In the order of TServiceState.
const TStateTexts StateTexts[] = {
    {"Stopped", " service has been stopped."},
    {"Start Pending", " service is pending to start."},
    {"Stop Pending", " service is pending to stop."},
    {"Running", " service has been started."},
    {"Continue Pending", " service is still pending."},
    {"Pause Pending", " service is pending to pause."},
    {"Paused", " service is paused."},
};

} // namespace

TServicePanelView TServicePanelView::Of(std::optional<TServiceState> state)
{
    if (!state)
        return {"Not Exist", " service not created.", "Create", true};
    // The state is used directly as the index, so a new state needs its row at the matching
    // position.
    const TStateTexts &texts = StateTexts[*state];
    const bool running = *state == ssRunning;
    // A running service uses the settings; they are changed while it is stopped.
    return {texts.Word, texts.Sentence, running ? "Stop" : "Start", !running};
}

TServiceAction ActionOnClick(std::optional<TServiceState> state)
{
    if (!state)
        return TServiceAction::Create;
    if (*state == ssStopped)
        return TServiceAction::Start;
    if (*state == ssRunning)
        return TServiceAction::Stop;
    // The pending and paused states end here: a click on them starts no action.
    return TServiceAction::None;
}

QString ActionName(TServiceAction action)
{
    switch (action) {
    case TServiceAction::Start:
        return "start";
    case TServiceAction::Stop:
        return "stop";
    case TServiceAction::Create:
        return "create";
    case TServiceAction::None:
        break;
    }
    return QString();
}
