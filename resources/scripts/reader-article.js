// The page's main article as plain text and as HTML made only of simple elements, or null
// when the page has none worth reading.
const keptTags = new Set(["h1", "h2", "h3", "h4", "h5", "h6", "p", "div", "section", "span", "a", "strong", "em",
    "b", "i", "s", "del", "u", "ul", "ol", "li", "blockquote", "pre", "code", "hr", "br", "figure", "figcaption",
    "img", "table", "thead", "tbody", "tfoot", "tr", "th", "td", "sup", "sub"]);
const droppedTags = new Set(["script", "style", "noscript", "iframe", "frame", "object", "embed", "svg", "canvas",
    "form", "input", "textarea", "select", "button", "nav", "aside", "footer", "audio", "video"]);
const root = document.querySelector("article,[role=article]") || document.querySelector("main,[role=main]");
if (!root) return null;
const heading = root.querySelector("h1");
const title = ((heading && heading.innerText) || document.title || "").trim().slice(0, 500);
const escape = (text) => String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
const assigned = new Map();
for (const element of Array.from(root.querySelectorAll("[id]")).slice(0, 500))
    assigned.set(element.id, "mirl-reader-" + assigned.size);
const usableLink = (value) => {
    try {
        const url = new URL(value, document.baseURI);
        if ((url.protocol !== "http:" && url.protocol !== "https:") || url.username || url.password) return null;
        return url.href;
    } catch (e) {
        return null;
    }
};
const dataImage = /^data:image\/(png|jpeg|gif|webp);base64,[A-Za-z0-9+/=]*$/;
let visited = 0;
let collected = 0;
let images = 0;
const texts = [];
const visit = (node, depth) => {
    visited += 1;
    if (visited > 5000 || depth > 60 || collected >= 200000) return "";
    if (node.nodeType === Node.TEXT_NODE) {
        const text = (node.nodeValue || "").slice(0, 200000 - collected);
        collected += text.length;
        texts.push(text);
        return escape(text);
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return "";
    const tag = node.localName.toLowerCase();
    if (droppedTags.has(tag) || node.hidden || node.getAttribute("aria-hidden") === "true" || node === heading)
        return "";
    const style = getComputedStyle(node);
    if (style.display === "none" || style.visibility === "hidden") return "";
    if (tag === "img") {
        images += 1;
        if (images > 24) return "";
        const source = node.currentSrc || node.getAttribute("src") || node.getAttribute("data-src") || "";
        let src = null;
        if (dataImage.test(source) && source.length <= 100000) src = source;
        else {
            const link = usableLink(source);
            if (link && link.startsWith("https:")) src = link;
        }
        if (!src) return "";
        const alt = (node.getAttribute("alt") || "").slice(0, 500);
        return "<img src=\"" + escape(src) + "\" alt=\"" + escape(alt) +
            "\" loading=\"lazy\" referrerpolicy=\"no-referrer\">";
    }
    let content = "";
    for (const child of Array.from(node.childNodes)) content += visit(child, depth + 1);
    if (!keptTags.has(tag)) return content;
    let attributes = "";
    if (node.id && assigned.has(node.id)) attributes += " id=\"" + escape(assigned.get(node.id)) + "\"";
    if (tag === "a") {
        const href = node.getAttribute("href") || "";
        if (href.startsWith("#") && assigned.has(href.slice(1))) {
            attributes += " href=\"#" + escape(assigned.get(href.slice(1))) + "\"";
        } else {
            const link = href ? usableLink(href) : null;
            if (link) attributes += " href=\"" + escape(link) + "\" rel=\"noreferrer noopener\"";
        }
    }
    if (tag === "br" || tag === "hr") return "<" + tag + attributes + ">";
    return "<" + tag + attributes + ">" + content + "</" + tag + ">";
};
let body = "";
for (const child of Array.from(root.childNodes)) body += visit(child, 0);
const text = texts.join(" ").trim().slice(0, 200000);
if (text.length < 120 || body.length > 600000) return null;
// The name the site gives itself, for the reading view's header; empty when it gives none.
let siteName = "";
for (const selector of ["meta[property='og:site_name']", "meta[name='application-name']",
    "meta[name='apple-mobile-web-app-title']"]) {
    const meta = document.querySelector(selector);
    siteName = ((meta && meta.getAttribute("content")) || "").trim().slice(0, 500);
    if (siteName) break;
}
return {title, text, body, siteName};
