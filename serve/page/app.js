// SPDX-License-Identifier: MIT
// Sends the form's table as a CSV body, as the command would read the same text, and
// shows the chart it gets back as the form changes.
"use strict";

const form = document.getElementById("form");
const table = document.getElementById("table");
const chart = document.getElementById("chart");
const url = document.getElementById("url");
const urlNote = document.getElementById("url-note");
const error = document.getElementById("error");

// Commas and semicolons stay as they are, so that the URL reads as the table does.
function encode(value) {
  return encodeURIComponent(value).replace(/%2C/g, ",").replace(/%3B/g, ";");
}

function optionsQuery() {
  const parts = [];
  for (const field of form.querySelectorAll("[data-option]")) {
    const value = field.value.trim();
    if (value !== "") parts.push(field.dataset.option + "=" + encode(value));
  }
  return parts;
}

// The same chart as a GET URL, where one can hold the table: data= splits rows at
// ';', so a table with semicolons of its own (a semicolon file with decimal
// commas) has none.
function shareableUrl(text, options) {
  if (text.includes(";")) return null;
  const rows = text.replace(/\r\n|\r|\n/g, ";");
  return new URL("chart.png?" + ["data=" + encode(rows), ...options].join("&"), document.baseURI).href;
}

let shown = "";
let serial = 0;
let picture = "";  // the object URL of the chart shown

function showError(message) {
  error.textContent = message;
  error.hidden = false;
  chart.dataset.state = "error";
  // No chart beside a message: the old one no longer matches the form.
  chart.removeAttribute("src");
  chart.hidden = true;
  if (picture) URL.revokeObjectURL(picture);
  picture = "";
}

async function update() {
  const options = optionsQuery();
  const text = table.value;
  const target = new URL("chart.png?" + options.join("&"), document.baseURI).href;
  const wanted = target + "\n" + text;
  if (wanted === shown) return;
  shown = wanted;
  const mine = ++serial;
  try {
    const response = await fetch(target, {method: "POST", headers: {"Content-Type": "text/csv"}, body: text});
    if (mine !== serial) return;
    if (!response.ok) {
      const body = await response.json().catch(() => ({error: response.statusText}));
      if (mine !== serial) return;
      showError(body.error);
      return;
    }
    const blob = await response.blob();
    if (mine !== serial) return;
    error.hidden = true;
    chart.dataset.state = "loading";
    if (picture) URL.revokeObjectURL(picture);
    picture = URL.createObjectURL(blob);
    chart.hidden = false;
    chart.src = picture;
    // The URL box follows the last chart drawn, never a refused one.
    const share = shareableUrl(text, options);
    url.value = share || "";
    urlNote.hidden = share !== null;
  } catch (failure) {
    if (mine !== serial) return;
    showError(String(failure));
  }
}

chart.addEventListener("load", () => {
  if (chart.src === picture) chart.dataset.state = "shown";
});

let timer = 0;
function soon() {
  clearTimeout(timer);
  timer = setTimeout(update, 120);
}

form.addEventListener("input", soon);
form.addEventListener("change", soon);
document.getElementById("copy").addEventListener("click", () => {
  url.select();
  if (navigator.clipboard) navigator.clipboard.writeText(url.value).catch(() => document.execCommand("copy"));
  else document.execCommand("copy");
});
update();
