// What an AI model reads of a page laid out offline: its title, description, publication date
// and text, one a line, at most 50,000 characters.
const pageText = read().text;
const description = (document.querySelector("meta[name=\"description\"]") || {}).content || "";
const dated = document.querySelector("meta[property=\"article:published_time\"], time[datetime]");
const published = dated ? (dated.getAttribute("content") || dated.getAttribute("datetime") || "") : "";
return [document.title, description, published ? "Published: " + published : "", pageText]
    .filter((entry) => entry).join("\n").slice(0, 50000);
