/*
 * Answers smallest, median and largest from the stored values, with 0 for an empty series.
 */
#include "series.h"

#include <algorithm>

namespace krt::bench {

double Series::min() const { return values_.empty() ? 0 : *std::min_element(values_.begin(), values_.end()); }

double Series::max() const { return values_.empty() ? 0 : *std::max_element(values_.begin(), values_.end()); }

double Series::median() const {
  if (values_.empty()) return 0;
  std::vector<double> sorted = values_;
  std::sort(sorted.begin(), sorted.end());
  size_t n = sorted.size();
  // An even count takes the mean of the middle two: 1, 2, 3, 10 gives 2.5.
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

}  // namespace krt::bench
