import c from "classicmod";
import i from "./comp";
