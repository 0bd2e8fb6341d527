// The body of an async function: the captions or transcript of the page's media, one piece per
// line, and whether the page has media at all.
const limit = 160000;
const lines = [];
let used = 0;
const visible = (element) => {
    if (element.isContentEditable) return false;
    if (element.closest("[hidden], [inert], [aria-hidden=\"true\" i]")) return false;
    if (!element.getClientRects().length) return false;
    for (let at = element; at; at = at.parentElement) {
        const style = getComputedStyle(at);
        if (style.display === "none" || style.visibility === "hidden" || style.opacity === "0") return false;
    }
    return true;
};
const add = (piece) => {
    const text = String(piece).replace(/\s+/g, " ").trim();
    if (!text || used >= limit) return;
    lines.push(text.slice(0, limit - used));
    used += text.length;
};
const media = Array.from(document.querySelectorAll("video, audio")).slice(0, 8);
const host = location.hostname.toLowerCase();
const videoSite = host === "youtube.com" || host.endsWith(".youtube.com");
if (videoSite) {
    const segments = Array.from(document.querySelectorAll("ytd-transcript-segment-renderer")).slice(0, 4000);
    for (const segment of segments) {
        const text = segment.querySelector(".segment-text");
        if (!text || !visible(text)) continue;
        const stamp = segment.querySelector(".segment-timestamp");
        add((stamp ? stamp.textContent : "") + " " + text.textContent);
    }
}
if (!lines.length) {
    const language = (navigator.language || "").split("-")[0].toLowerCase();
    for (const element of media) {
        const choices = Array.from(element.textTracks || []).filter((track) =>
            (track.kind === "captions" || track.kind === "subtitles") && track.cues && track.cues.length > 0);
        if (!choices.length) continue;
        const track = choices.find((t) => t.mode === "showing") ||
            choices.find((t) => language && (t.language || "").toLowerCase().split("-")[0] === language) ||
            choices[0];
        const cues = Array.from(track.cues).slice(0, 4000);
        for (const cue of cues) {
            const minutes = Math.floor(cue.startTime / 60);
            const seconds = Math.floor(cue.startTime % 60);
            const html = typeof cue.getCueAsHTML === "function" ? cue.getCueAsHTML().textContent : cue.text;
            add(minutes + ":" + String(seconds).padStart(2, "0") + " " + html);
        }
    }
}
const watchPage = videoSite && location.pathname === "/watch";
return {hasVideo: media.length > 0 || watchPage, text: lines.join("\n")};
