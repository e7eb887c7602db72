import { u } from "./lib/util";
import x from "./comp";
/// <reference path="types.d.ts" />
import p from "tpkg";
import q from "@scope/spkg";
import "./side";
// import "./commented";
/* import "./blockc"; */
import f from "./fwts";
