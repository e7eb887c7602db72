function add(first: number, second: number): number {
  // adds two numbers
  return first + second;
}
console.log(add(1, 2));
