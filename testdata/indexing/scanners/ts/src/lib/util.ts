import self from "util";
import c from "classicmod";
