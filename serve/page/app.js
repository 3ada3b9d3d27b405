// SPDX-License-Identifier: MIT
// Turns the form into the URL of its chart and shows that chart as the form changes.
"use strict";

const form = document.getElementById("form");
const table = document.getElementById("table");
const chart = document.getElementById("chart");
const url = document.getElementById("url");
const error = document.getElementById("error");

// The table as the data parameter: rows split by ';', cells by ','. Tabs and
// semicolons (a pasted spreadsheet, a semicolon file) become commas.
function dataParameter(text) {
  return text.split(/\r\n|\r|\n/)
    .map((line) => line.trim().replace(/[\t;]/g, ","))
    .filter((line) => line.length > 0)
    .join(";");
}

// Commas and semicolons stay as they are, so that the URL reads as the table does.
function encode(value) {
  return encodeURIComponent(value).replace(/%2C/g, ",").replace(/%3B/g, ";");
}

function chartUrl() {
  const parts = ["data=" + encode(dataParameter(table.value))];
  for (const field of form.querySelectorAll("[data-option]")) {
    const value = field.value.trim();
    if (value !== "") parts.push(field.dataset.option + "=" + encode(value));
  }
  return new URL("chart.png?" + parts.join("&"), document.baseURI).href;
}

let shown = "";
let serial = 0;

// The chart is fetched first, so that a refused table or option shows the server's
// message in place of a broken picture.
async function update() {
  const wanted = chartUrl();
  if (wanted === shown) return;
  shown = wanted;
  const mine = ++serial;
  url.value = wanted;
  try {
    const response = await fetch(wanted);
    if (mine !== serial) return;
    if (!response.ok) {
      const body = await response.json().catch(() => ({ error: response.statusText }));
      if (mine !== serial) return;
      error.textContent = body.error;
      error.hidden = false;
      chart.dataset.state = "error";
      return;
    }
    await response.arrayBuffer();
    if (mine !== serial) return;
    error.hidden = true;
    chart.dataset.state = "loading";
    chart.src = wanted;  // now in the browser's cache
  } catch (failure) {
    if (mine !== serial) return;
    error.textContent = String(failure);
    error.hidden = false;
    chart.dataset.state = "error";
  }
}

chart.addEventListener("load", () => {
  if (chart.src === shown) chart.dataset.state = "shown";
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
