// An empty program: what starting and ending a process costs.
int main() {}
