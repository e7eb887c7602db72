// @pelorin-prepend "pre.js"
/* @pelorin-append "post" */
import a from "./a";
import{b} from "./b";
const c = import("./c");
/* import d from "./d"; */
// @pelorin-prepend quiet "missing"
import e from "./e";
export * from "./ex";
import pkgm from "modpkg";
import pkga from "arrpkg";
import nope from "./nope";
import root from "/rooted";
import j from "./data.json";
import up from "uppkg";
import fw from "fwjs";
