// One line of output.
console.log("hi");
