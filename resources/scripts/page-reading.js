// The body of `read`: the visible content of the document as text with light markup. The
// caller declares `mainContentOnly` and `characterLimit` before it.
const mainOnly = typeof mainContentOnly !== "undefined" && mainContentOnly === true;
const limit = typeof characterLimit === "number" && !Number.isNaN(characterLimit)
    ? Math.min(160000, Math.max(1, characterLimit)) : 40000;
const excludedTags = new Set(["script", "style", "noscript", "iframe", "frame", "object", "embed", "canvas",
    "input", "textarea", "select", "audio", "video"]);
const boundaryTags = new Set(["h1", "h2", "h3", "h4", "h5", "h6", "p", "div", "section", "article", "main",
    "header", "footer", "nav", "aside", "ul", "ol", "li", "blockquote", "pre", "table", "tr", "dl", "dt", "dd",
    "figure", "figcaption"]);
const noiseTags = new Set(["nav", "aside", "footer", "form", "dialog"]);
const pieces = [];
let used = 0;
let truncated = false;
let visited = 0;
let labelNodes = 0;
const hiddenMemo = new Map();
const seen = new Set();
const itemNumbers = new Map();

const clean = (text) => String(text).replace(/[\u00AD\u200B\uFEFF]/g, "").replace(/\u00A0/g, " ");
const collapse = (text) => text.replace(/\s+/g, " ");
const emit = (piece) => {
    if (!piece) return;
    const room = limit - used;
    if (room <= 0) {
        truncated = true;
        return;
    }
    if (piece.length > room) {
        piece = piece.slice(0, room);
        truncated = true;
    }
    pieces.push(piece);
    used += piece.length;
};
const tagOf = (element) => (element.localName || "").toLowerCase();
const roleOf = (element) => (element.getAttribute && element.getAttribute("role") || "").toLowerCase();

const styleHides = (element) => {
    const style = getComputedStyle(element);
    return style.display === "none" || style.visibility === "hidden" || style.visibility === "collapse" ||
        style.opacity === "0";
};
const parentOf = (element) => {
    if (element.parentElement) return element.parentElement;
    const root = element.parentNode;
    return root && root instanceof ShadowRoot ? root.host : null;
};
const isHidden = (element, steps = 0) => {
    if (!element) return false;
    if (steps > 60) return true;
    if (hiddenMemo.has(element)) return hiddenMemo.get(element);
    let hidden = excludedTags.has(tagOf(element)) || element.hidden === true || element.inert === true ||
        (element.getAttribute("aria-hidden") || "").toLowerCase() === "true" || element.isContentEditable === true ||
        styleHides(element);
    if (!hidden) hidden = isHidden(parentOf(element), steps + 1);
    hiddenMemo.set(element, hidden);
    return hidden;
};

const labelText = (element) => {
    if (isHidden(element)) return "";
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    const parts = [];
    let taken = 0;
    let walked = 0;
    for (let node = walker.nextNode(); node && walked < 300 && taken < 500; node = walker.nextNode()) {
        walked += 1;
        labelNodes += 1;
        if (labelNodes > 12000) {
            truncated = true;
            break;
        }
        if (isHidden(node.parentElement)) continue;
        const text = clean(node.nodeValue || "").slice(0, 500 - taken);
        parts.push(text);
        taken += text.length;
    }
    return collapse(parts.join("")).trim();
};
const accessibleName = (element) => {
    let name = "";
    const ids = (element.getAttribute("aria-labelledby") || "").trim().split(/\s+/).filter(Boolean).slice(0, 8);
    if (ids.length) {
        const root = element.getRootNode();
        name = ids.map((id) => {
            const target = root.getElementById ? root.getElementById(id) : null;
            return target ? labelText(target) : "";
        }).filter(Boolean).join(" ");
    }
    if (!name) name = element.getAttribute("aria-label") || "";
    return collapse(clean(name)).trim().slice(0, 500);
};

const childrenOf = (element) => {
    if (tagOf(element) === "slot" && element.assignedNodes) {
        const assigned = element.assignedNodes({flatten: true});
        if (assigned.length) return Array.from(assigned);
    }
    if (element.shadowRoot) return Array.from(element.shadowRoot.childNodes);
    return Array.from(element.childNodes);
};
const insideMainContent = (element) => {
    for (let at = element; at; at = parentOf(at)) {
        const tag = tagOf(at);
        if (tag === "main" || tag === "article" || roleOf(at) === "main") return true;
    }
    return false;
};
const headingLevel = (tag, role, element) => {
    const match = /^h([1-6])$/.exec(tag);
    if (match) return Number(match[1]);
    if (role !== "heading") return 0;
    const level = Number(element.getAttribute("aria-level"));
    return Math.min(6, Math.max(1, !level || Number.isNaN(level) ? 2 : level));
};
const itemNumber = (item) => {
    const list = item.parentElement;
    if (!list) return 1;
    let next = itemNumbers.get(list);
    if (next === undefined) {
        const start = Number(list.getAttribute("start"));
        next = list.hasAttribute("start") && Number.isFinite(start) ? start : 1;
    }
    itemNumbers.set(list, next + 1);
    return next;
};

const visitChildren = (element, inPre) => {
    for (const child of childrenOf(element)) {
        if (visited >= 20000 || used >= limit) {
            truncated = true;
            return;
        }
        visit(child, inPre);
    }
};
let depthNow = 0;
const visit = (node, inPre) => {
    if (seen.has(node)) return;
    seen.add(node);
    visited += 1;
    if (visited > 20000 || depthNow > 60 || used >= limit) {
        truncated = true;
        return;
    }
    if (node.nodeType === Node.TEXT_NODE) {
        const text = clean(node.nodeValue || "");
        emit(inPre ? text : collapse(text));
        return;
    }
    if (node.nodeType !== Node.ELEMENT_NODE || isHidden(node)) return;
    const tag = tagOf(node);
    const role = roleOf(node);
    if (mainOnly && (noiseTags.has(tag) || ["navigation", "banner", "contentinfo", "complementary"].includes(role) ||
        (tag === "header" && !insideMainContent(node))))
        return;
    const level = headingLevel(tag, role, node);
    const button = tag === "button" || role === "button";
    const link = (tag === "a" && node.hasAttribute("href")) || role === "link";
    const image = tag === "img" || role === "img";
    const boundary = boundaryTags.has(tag) || ["heading", "row", "listitem", "main", "navigation"].includes(role);
    const cell = tag === "td" || tag === "th" || ["cell", "columnheader", "rowheader"].includes(role);
    if (boundary || tag === "br") emit("\n");
    if (cell && node.previousElementSibling) emit(" | ");
    if (level) emit("#".repeat(level) + " ");
    if (tag === "li" || role === "listitem")
        emit(node.parentElement && tagOf(node.parentElement) === "ol" ? itemNumber(node) + ". " : "- ");
    if (!mainOnly && (tag === "main" || tag === "nav" || tag === "aside")) {
        const name = accessibleName(node);
        emit("[" + (tag === "nav" ? "navigation" : tag) + (name ? ": " + name : "") + "]\n");
    }
    if (button) emit(" [button] ");
    else if (link) emit(" [link] ");
    if (image) {
        const name = accessibleName(node) || collapse(clean(node.getAttribute("alt") || "")).trim().slice(0, 500);
        if (name) emit(" [image: " + name + "] ");
    } else {
        const name = button || link || level ? accessibleName(node) : "";
        if (name) {
            emit(name);
        } else {
            depthNow += 1;
            visitChildren(node, inPre || tag === "pre");
            depthNow -= 1;
        }
    }
    if (button || link) emit(" ");
    if (boundary) emit("\n");
};

const candidateVisible = (element) => {
    if (element.isContentEditable) return false;
    if (element.closest("[hidden], [inert], [aria-hidden=\"true\" i]")) return false;
    if (!element.getClientRects().length) return false;
    for (let at = element; at; at = at.parentElement) {
        const style = getComputedStyle(at);
        if (style.display === "none" || style.visibility === "hidden" || style.opacity === "0") return false;
    }
    return true;
};
const isArticle = (element) => tagOf(element) === "article" || roleOf(element) === "article";
const isMain = (element) => tagOf(element) === "main" || roleOf(element) === "main";
let root = document.body;
if (mainOnly) {
    const kept = Array.from(document.querySelectorAll("article, main, [role=main], [role=article]"))
        .slice(0, 32).filter(candidateVisible);
    root = kept.find((element) => isArticle(element) && (element.textContent || "").length >= 400) ||
        kept.find(isMain) || kept[0] || document.body;
}
if (!root) return {text: "", truncated: false};
visit(root, tagOf(root) === "pre");
const text = pieces.join("").replace(/ +\n/g, "\n").replace(/\n{3,}/g, "\n\n").trim();
const result = {text, truncated};
if (mainOnly)
    result.coverage = truncated ? "partial main/article text; navigation and editable fields excluded"
                                : "main/article text; navigation and editable fields excluded";
return result;
