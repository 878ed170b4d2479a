// Counts the characters of the pasted text and keeps the last text between openings.
const text = document.getElementById("text");
const count = document.getElementById("count");
function update() {
  count.textContent = `${[...text.value].length}자 (공백 제외 ${[...text.value.replace(/\s/g, "")].length}자)`;
  chrome.storage.local.set({ text: text.value });
}
chrome.storage.local.get("text", (saved) => {
  text.value = saved.text || "";
  update();
});
text.addEventListener("input", update);
