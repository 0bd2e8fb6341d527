// The body of an async function: the text the user selected in the page, one line per block,
// at most 4,000 characters; empty for a selection in a field, a form or hidden content.
const limit = 4000;
const excluded = new Set(["script", "style", "noscript", "form", "input", "textarea", "select", "iframe", "canvas",
    "svg"]);
const blocks = new Set(["p", "div", "li", "pre", "blockquote", "h1", "h2", "h3", "h4", "h5", "h6", "tr"]);
const memo = new Map();
const hiddenElement = (element) => {
    if (!element) return false;
    if (memo.has(element)) return memo.get(element);
    const tag = element.localName;
    const editable = element.hasAttribute("contenteditable") &&
        element.getAttribute("contenteditable").toLowerCase() !== "false";
    let hidden = excluded.has(tag) || element.hasAttribute("hidden") || element.hasAttribute("inert") ||
        (element.getAttribute("aria-hidden") || "").toLowerCase() === "true" || editable;
    if (!hidden) {
        const style = getComputedStyle(element);
        hidden = style.display === "none" || style.visibility === "hidden" || style.visibility === "collapse" ||
            style.opacity === "0";
    }
    if (!hidden) hidden = hiddenElement(element.parentElement);
    memo.set(element, hidden);
    return hidden;
};
const hidden = (node) => hiddenElement(node && node.nodeType === Node.ELEMENT_NODE ? node : node && node.parentElement);
const selection = window.getSelection();
if (!selection || !selection.rangeCount || hidden(selection.anchorNode) || hidden(selection.focusNode)) return "";
const ranges = [];
for (let i = 0; i < Math.min(5, selection.rangeCount); ++i) ranges.push(selection.getRangeAt(i));
const blockOf = (node) => {
    for (let at = node.parentElement; at; at = at.parentElement) if (blocks.has(at.localName)) return at;
    return null;
};
const inPre = (node) => !!(node.parentElement && node.parentElement.closest("pre"));
const pieces = [];
let used = 0;
let lastBlock;
const walker = document.createTreeWalker(document.body || document.documentElement, NodeFilter.SHOW_TEXT);
let walked = 0;
for (let node = walker.nextNode(); node && walked < 12000 && used < limit; node = walker.nextNode()) {
    ++walked;
    if (hidden(node)) continue;
    for (const range of ranges) {
        if (!range.intersectsNode(node)) continue;
        const start = node === range.startContainer ? range.startOffset : 0;
        const end = node === range.endContainer ? range.endOffset : node.data.length;
        let piece = node.data.slice(start, end).replace(/[\u00AD\u200B\uFEFF]/g, "").replace(/\u00A0/g, " ");
        if (!inPre(node)) piece = piece.replace(/\s+/g, " ");
        if (!piece) continue;
        const block = blockOf(node);
        if (pieces.length && block !== lastBlock) {
            pieces.push("\n");
            used += 1;
        }
        lastBlock = block;
        const room = limit - used;
        if (room <= 0) break;
        piece = piece.slice(0, room);
        pieces.push(piece);
        used += piece.length;
    }
}
return pieces.join("").replace(/ +\n/g, "\n").trim().slice(0, limit);
