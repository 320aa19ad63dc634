// Program entry of the solver.
int main() { return 0; }
