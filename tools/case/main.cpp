// rivora-case: builds and inspects case files.
int main() { return 0; }
