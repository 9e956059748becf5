// Placeholder until the interpreter program is written.
int main() { return 1; }
