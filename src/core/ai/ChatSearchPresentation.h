#pragma once

// What the AI search page shows, decided from plain inputs: the texts that depend on the
// provider and the draft, the send rule and the fate of a link inside the page. Pure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ai/ChatRecords.h"
#include "core/base/AnimatedValue.h"
#include "core/model/SearchEngine.h"

namespace mirl {

// The line under the empty page's title.
const char* chatProviderLine(AIProvider provider);
// The composer's footer.
const char* chatComposerFooter(std::string_view draft, AIProvider provider, bool chatGPTConnected);
const char* chatDraftPlaceholder(bool hasTurns);
// Whether Return or the send button sends the draft now.
bool canSendDraft(std::string_view draft, bool providerReady, bool searching, bool editing);
// "2 / 3" for the second of three versions of a question.
std::string chatVersionLabel(std::pair<std::size_t, std::size_t> position);

// The source cards of an answer: one per cited address, the first citation of each; four of
// them until the user shows them all.
struct ChatSourceCards {
    std::vector<ChatGPTCitation> visible;
    // Each visible card's place in the citations, from 0.
    std::vector<std::size_t> positions;
    std::size_t count = 0;
    // "show all 5" or "show fewer"; none with four sources or fewer.
    std::optional<std::string> toggleTitle;
};
ChatSourceCards chatSourceCards(const std::vector<ChatGPTCitation>& citations, bool expanded);

// A source card's accessible label: "source 4: title" for the citation at place 3.
std::string chatSourceCardLabel(std::size_t position, std::string_view title);

// The name that follows "quick answer · " above an answer: the model's name when the turn
// has one, else its provider's.
std::string chatAnswerProviderName(AIProvider provider, const std::optional<std::string>& modelName);
// The note under an answer that says who fetched its web sources; none without any.
std::optional<std::string> chatWebSourceNote(AIProvider provider, bool externalSources, bool complete,
                                             bool hasCitations, bool hasSources);
// Whether "save & submit" takes an edited question: something besides white space, at most
// 8000 bytes as typed.
bool canSubmitEditedQuestion(std::string_view text, bool canEdit);

// The transcript builds a row only when it comes near the visible part: until then it stands
// in with an estimate of its height for the width the transcript has.
inline constexpr double chatTranscriptRowSpacing = 32;
double chatRowHeightEstimate(std::size_t questionBytes, std::size_t answerBytes, std::size_t sourceCount,
                             bool failed, double width);
struct ChatRowExtent {
    double height = 0;
    bool built = false;
};
// The rows still to build: those within half a view's height of the visible part, given each
// row's height (built or estimated) top to bottom, `spacing` apart, and where
// the visible part begins, measured from the top of the first row.
std::vector<std::size_t> chatRowsToBuild(const std::vector<ChatRowExtent>& rows, double viewTop,
                                         double viewHeight, double spacing = chatTranscriptRowSpacing);
// Rows built above the top of the visible part grow from their estimate: the first row already
// built at or below that top holds the view where it is meanwhile. Which row that is, and how far
// below the top it stands; none when `build` makes no row above the top.
struct ChatRowHold {
    std::size_t index = 0;
    double offset = 0;
};
std::optional<ChatRowHold> chatRowToHold(const std::vector<ChatRowExtent>& rows,
                                         const std::vector<std::size_t>& build, double viewTop,
                                         double spacing = chatTranscriptRowSpacing);

// The motion of an answer row. With reduced motion nothing moves and every change is immediate.
// The answer text, the sources and the copy button come in over 0.18 s, eased in and out.
AnimationCurve chatRowCurve(bool reduceMotion);
// Showing all of an answer's sources, or four again: a critically damped spring of 0.22 s.
AnimationCurve chatSourcesCurve(bool reduceMotion);
// The answer text on its way in, at `shown` from 0 (not yet) to 1 (in place): it fades in and
// rises from 6 points below its place; with reduced motion it never stands lower.
struct ChatRowEntrance {
    double opacity = 1;
    double offset = 0;
};
ChatRowEntrance chatAnswerEntrance(double shown, bool reduceMotion);

// The copy button and the source cards: a faint rounded fill while hovered, dimmed and a little
// smaller while pressed, each change eased out over 0.12 s. `hovered` and `pressed` are how far
// each stands between off (0) and on (1); with reduced motion a pressed button keeps its size.
struct AnswerControlLook {
    double fillOpacity = 0;
    double opacity = 1;
    double scale = 1;
};
AnimationCurve answerControlCurve(bool reduceMotion);
AnswerControlLook answerControlLook(double hovered, double pressed, bool reduceMotion);

// What a link inside the page does: open in a tab of the window, open with the desktop's
// default handler (the usage page of the ChatGPT site), or nothing.
enum class ChatLinkAction { openTab, openExternally, ignore };
ChatLinkAction chatLinkAction(std::string_view address, std::string_view usageAddress);

// An answer's text as label markup: escaped, its Markdown links and bare addresses made into
// links (whose fate `chatLinkAction` decides when they are followed).
std::string chatAnswerMarkup(std::string_view text);

// The usage settings page of the ChatGPT web site.
constexpr const char* chatGPTUsageURL = "https://chatgpt.com/settings/usage";

}  // namespace mirl
