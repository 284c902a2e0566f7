// Placeholder until the batch converter lands.
int main() { return 0; }
