// The results a search engine's results page shows, read as rows of address, title and snippet:
// the engines' redirect links unwrapped, their ads and their own pages left out, at most 8.
const headingSelector = "h3, .b_algo h2, a.result__a";
const onDomain = (host, domain) => host === domain || host.endsWith("." + domain);
const isEngineHost = (host) =>
    ["google.com", "duckduckgo.com", "bing.com"].some((domain) => onDomain(host, domain));
const visibleText = (element) => (element ? (element.innerText || "") : "");

const unwrap = (href) => {
    let url = new URL(href);
    const host = url.hostname.toLowerCase();
    if (onDomain(host, "bing.com") && url.pathname.startsWith("/ck/")) {
        const wrapped = url.searchParams.get("u") || "";
        if (wrapped.startsWith("a1")) {
            const base64 = wrapped.slice(2).replace(/-/g, "+").replace(/_/g, "/");
            const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
            url = new URL(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
        }
    } else if (url.pathname === "/url" && onDomain(host, "google.com")) {
        url = new URL(url.searchParams.get("q") || url.searchParams.get("url"));
    } else if (onDomain(host, "duckduckgo.com") && url.searchParams.has("uddg")) {
        url = new URL(url.searchParams.get("uddg"));
    }
    return url;
};

const rows = [];
const taken = new Set();
for (const heading of document.querySelectorAll(headingSelector)) {
    if (rows.length >= 8) break;
    const anchor = heading.tagName === "A" ? heading : (heading.closest("a") || heading.querySelector("a"));
    if (!anchor || anchor.closest("[data-text-ad], [data-ad-client], .result--ad")) continue;
    let url;
    try {
        url = unwrap(anchor.href);
    } catch (error) {
        continue;
    }
    if (url.protocol !== "https:" && url.protocol !== "http:") continue;
    if (url.username || url.password || isEngineHost(url.hostname.toLowerCase())) continue;
    if (taken.has(url.href)) continue;
    taken.add(url.href);

    const headingText = visibleText(heading);
    let container = anchor.parentElement;
    for (let step = 0; step < 7 && container && container.parentElement; ++step) {
        const parent = container.parentElement;
        if (parent.querySelectorAll(headingSelector).length > 1) break;
        container = parent;
        if (visibleText(container).length > headingText.length + 180) break;
    }
    const excerpt = visibleText(container) || headingText;
    rows.push({
        url: url.href,
        title: headingText.slice(0, 160),
        excerpt: excerpt.replace(/\s+/g, " ").slice(0, 1200),
    });
}
return JSON.stringify(rows);
