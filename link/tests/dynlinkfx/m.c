/* Defines the data symbol a shared object leaves undefined. */
int missing = 3;
