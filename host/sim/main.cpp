// Placeholder until the simulator executable lands.
int main() { return 0; }
