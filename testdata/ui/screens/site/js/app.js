const menu = document.querySelector("nav");
if (menu) menu.addEventListener("click", () => menu.classList.toggle("open"));
