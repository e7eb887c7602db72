export * from "./lib/util";
export { a, b as c } from './comp';
export {
  d,
  e,
} from "./side";
export type { T } from "tpkg";
export const label = "./classic";
export default function from() {}
exporter("./blockc");
