// Placeholder until the run-time layer lands.
