/* The viewer of the benchmark package: it exits at once, so that a run
   measures the cache viewer's own work and not a viewer's start-up. */
int main(void) { return 0; }
