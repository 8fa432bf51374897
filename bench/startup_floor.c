/* startup_floor: an empty C process, the floor that bench/startup_part.cpp's
 * parts of a C++ start are priced against (scripts/bench.sh). */
int main(void) {
    return 0;
}
