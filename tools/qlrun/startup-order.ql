// The program whose start-up orders every program's code
// (startup-order.sh): what every program does, starting, printing a line
// and ending.
print("hi");
