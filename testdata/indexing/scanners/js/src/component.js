import me from "component";
import b from "b";
import bb from "./b";
import m from "modpkg";
