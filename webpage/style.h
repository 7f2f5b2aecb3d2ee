// The gallery page's style and script, inline in every index.html (nothing is fetched).
#pragma once

#include <string_view>

namespace webpage {

// A thumbnail and a swatch stand over a checkerboard (or the background chosen), so alpha
// shows; a palette is one strip of fixed height, all swatches in palette order, opened into a
// grid of 16 a row by a click. Cards off screen are not laid out until scrolled to.
inline constexpr std::string_view kStyle = R"(<style>
body{margin:0;font:14px/1.35 system-ui,sans-serif;background:#f2f2f2;color:#222;--bg:repeating-conic-gradient(#bbb 0 25%,#eee 0 50%) 0 0/16px 16px}
body[data-bg=dark]{--bg:#1e1e1e}
body[data-bg=light]{--bg:#fff}
header{position:sticky;top:0;z-index:1;display:flex;flex-wrap:wrap;gap:6px 14px;align-items:center;padding:8px 16px;background:#333;color:#fff}
h1{margin:0;font-size:16px}
#filter{width:16em;padding:4px 8px;font:inherit}
header select,header button{font:inherit}
.chip{padding:2px 10px;border:1px solid #888;border-radius:12px;background:#444;color:#ccc;cursor:pointer}
.chip[aria-pressed=true]{background:#ddd;color:#111}
main{display:grid;grid-template-columns:repeat(auto-fill,minmax(186px,1fr));gap:12px;padding:16px}
main.compare{grid-template-columns:repeat(auto-fill,minmax(540px,1fr))}
h2.group{grid-column:1/-1;margin:8px 0 0;font-size:15px;border-bottom:1px solid #bbb}
.card{display:block;padding:8px;border:1px solid #ccc;border-radius:6px;background:#fff;color:inherit;text-decoration:none;content-visibility:auto;contain-intrinsic-size:auto 250px}
.card[hidden],h2[hidden]{display:none}
a.card:hover,a.pic:hover{border-color:#36c}
.thumb{display:flex;align-items:center;justify-content:center;height:160px}
.thumb img{image-rendering:pixelated;background:var(--bg)}
.none{color:#888}
.bad .thumb{background:#fbe9e9;color:#a00;font-size:48px}
.name{margin-top:6px;font-weight:600;overflow-wrap:anywhere}
.from,.size,.colors{color:#555}
.meta{color:#555}
.note{color:#850}
.why{color:#a00}
.pal{display:flex;height:10px;margin-top:4px;cursor:zoom-in;background:var(--bg)}
.pal i{flex:1 1 0;min-width:0;background:var(--c)}
.pal.open{display:grid;grid-template-columns:repeat(16,1fr);gap:1px;height:auto;cursor:zoom-out;background:none}
.pal.open i{aspect-ratio:1;background:linear-gradient(var(--c),var(--c)),repeating-conic-gradient(#bbb 0 25%,#eee 0 50%) 0 0/8px 8px}
.trio{display:grid;grid-template-columns:repeat(3,1fr);gap:8px}
.pic{display:block;padding:2px;border:1px solid transparent;color:inherit;text-decoration:none;text-align:center}
.pic .thumb{height:160px}
.label{color:#555;font-size:12px}
.change{font-weight:600}
.changed .change{color:#a50}
.added .change{color:#070}
.removed .change{color:#a00}
#view{position:fixed;inset:0;z-index:2;display:flex;align-items:center;justify-content:center;background:rgba(0,0,0,.85);cursor:zoom-out}
#view[hidden]{display:none}
#view img{image-rendering:pixelated;background:var(--bg)}
</style>
)";

// The page's script. `facts` (written before it) holds one entry per card, in the cards'
// order: n name, d folder argument, g group (folder), k kind, p paletted (1, 0, or -1 when not
// known), a pixels, c colours, b file bytes, w and h sides, s change on the compare page.
inline constexpr std::string_view kScript = R"(
const main = document.querySelector("main"), cards = [...main.querySelectorAll(".card")];
const info = new Map(cards.map((card, i) => [card, Object.assign(facts[i], {i})]));
const byId = id => document.getElementById(id);
const box = byId("filter"), sort = byId("sort"), group = byId("group"), bg = byId("bg");
const unchanged = byId("unchanged"), chips = [...document.querySelectorAll(".chip")];
const view = byId("view"), big = view.querySelector("img");
const keys = {size: "a", colours: "c", file: "b"};
let arranged = "name false";

// The address holds every choice that is not the default, so that a view can be linked.
const query = new URLSearchParams(location.search);
box.value = query.get("filter") || "";
if (keys[query.get("sort")]) sort.value = query.get("sort");
group.checked = query.get("group") === "folder";
if (["dark", "light"].includes(query.get("bg"))) bg.value = query.get("bg");
if (unchanged) unchanged.checked = query.get("unchanged") === "1";
for (const chip of chips) {
  const list = query.get(chip.dataset.group);
  chip.setAttribute("aria-pressed", list === null || list.split(",").includes(chip.dataset.value));
}

function pressed(name) {
  return new Set(chips.filter(c => c.dataset.group === name && c.getAttribute("aria-pressed") === "true").map(c => c.dataset.value));
}

function remember() {
  const p = new URLSearchParams();
  if (box.value) p.set("filter", box.value);
  if (sort.value !== "name") p.set("sort", sort.value);
  if (group.checked) p.set("group", "folder");
  for (const name of ["kind", "palette"]) {
    const all = chips.filter(c => c.dataset.group === name), on = pressed(name);
    if (on.size !== all.length) p.set(name, [...on].join(","));
  }
  if (bg.value !== "checker") p.set("bg", bg.value);
  if (unchanged && unchanged.checked) p.set("unchanged", "1");
  const text = p.toString();
  try { history.replaceState(null, "", text ? "?" + text : location.pathname); } catch (e) {}
}

// Cards in the order asked for, under a heading per folder when grouped.
function arrange() {
  const key = keys[sort.value];
  const order = cards.slice().sort((x, y) => {
    const a = info.get(x), b = info.get(y);
    if (group.checked && a.g !== b.g) return a.g < b.g ? -1 : 1;
    if (key && a[key] !== b[key]) return b[key] - a[key];
    return key || a.n === b.n ? a.i - b.i : a.n < b.n ? -1 : 1;
  });
  const parts = document.createDocumentFragment();
  let last = null;
  for (const card of order) {
    const g = info.get(card).g;
    if (group.checked && g !== last) {
      const heading = document.createElement("h2");
      heading.className = "group";
      heading.textContent = g;
      parts.append(heading);
      last = g;
    }
    parts.append(card);
  }
  main.replaceChildren(parts);
}

function show(first) {
  const text = box.value.toLowerCase(), kinds = pressed("kind"), palettes = pressed("palette");
  const all = !unchanged || unchanged.checked;
  let shown = 0;
  for (const card of cards) {
    const f = info.get(card);
    const ok = (f.n.toLowerCase().includes(text) || f.d.toLowerCase().includes(text)) &&
      (!f.k || kinds.has(f.k)) && (f.p < 0 || palettes.has(f.p ? "paletted" : "unpaletted")) &&
      (all || f.s !== "unchanged");
    card.hidden = !ok;
    shown += ok;
  }
  const arrangement = sort.value + " " + group.checked;
  if (arrangement !== arranged) {
    arrange();
    arranged = arrangement;
  }
  for (const heading of main.querySelectorAll("h2.group")) {
    let next = heading.nextElementSibling, any = false;
    for (; next && next.tagName !== "H2"; next = next.nextElementSibling) any = any || !next.hidden;
    heading.hidden = !any;
  }
  document.body.dataset.bg = bg.value;
  byId("shown").textContent = shown + " of " + cards.length + " shown";
  if (!first) remember();
}

function close() {
  view.hidden = true;
  big.removeAttribute("src");
}

// A click on a picture opens it in the window, a small one enlarged by a whole factor with
// crisp pixels; a click on a palette strip opens or closes its grid.
document.addEventListener("click", event => {
  const strip = event.target.closest(".pal");
  if (strip) {
    event.preventDefault();
    strip.classList.toggle("open");
    return;
  }
  if (!view.hidden) return close();
  const link = event.target.closest("main a[href]");
  if (!link || event.button || event.ctrlKey || event.metaKey || event.shiftKey) return;
  const f = link.classList.contains("pic") ? link.dataset : info.get(link);
  const w = +f.w, h = +f.h;
  if (!(w > 0 && h > 0)) return;
  event.preventDefault();
  const fit = Math.min((innerWidth - 32) / w, (innerHeight - 32) / h);
  const scale = fit >= 1 ? Math.floor(fit) : fit;
  big.width = Math.max(1, Math.round(w * scale));
  big.height = Math.max(1, Math.round(h * scale));
  big.src = link.getAttribute("href");
  view.hidden = false;
});
addEventListener("keydown", event => { if (event.key === "Escape") close(); });

// Chromium loads every image of a page opened from disk, loading="lazy" or not: the thumbnails
// of later cards are named in data-src and given their src as their card comes near the window.
const near = new IntersectionObserver(entries => {
  for (const entry of entries) {
    if (!entry.isIntersecting) continue;
    for (const img of entry.target.querySelectorAll("img[data-src]")) img.src = img.dataset.src;
    near.unobserve(entry.target);
  }
}, {rootMargin: "1000px"});
for (const card of cards) if (card.querySelector("img[data-src]")) near.observe(card);
for (const chip of chips) {
  chip.addEventListener("click", () => {
    chip.setAttribute("aria-pressed", chip.getAttribute("aria-pressed") !== "true");
    show(false);
  });
}
box.addEventListener("input", () => show(false));
for (const control of [sort, group, bg, unchanged]) if (control) control.addEventListener("change", () => show(false));
show(true);
</script>
</body>
</html>
)";

}  // namespace webpage
