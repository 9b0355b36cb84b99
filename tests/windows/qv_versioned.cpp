// A program that does nothing but carry the version resource of qv_versioned.rc.
int main() { return 0; }
