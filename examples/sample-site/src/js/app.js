import { greet } from "./greet.js";

document.getElementById("greeting").textContent = greet("world");
