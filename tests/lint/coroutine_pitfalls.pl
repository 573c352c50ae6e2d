#!/usr/bin/perl
# Fails on code that GCC 12 miscompiles: a ?: expression inside a co_await or co_return statement
# (the temporary it makes is destroyed twice, corrupting reference counts). Build the value in a
# variable first, then co_await / co_return it.
use strict;
use warnings;
use File::Find;

my $found = 0;
find(sub {
  return unless /\.(cpp|h)$/;
  my $path = $File::Find::name;
  open(my $fh, '<', $_) or die "$path: $!";
  local $/;
  my $text = <$fh>;
  $text =~ s{//[^\n]*}{}g;                  # comments
  $text =~ s{"(?:\\.|[^"\\])*"}{""}g;       # string literals
  while ($text =~ /\b(co_await|co_return)\b([^;{}]*);/g) {
    my ($keyword, $statement) = ($1, $2);
    next unless $statement =~ /\?[^:]*[^:]:[^:]/;
    my $line = 1 + (() = substr($text, 0, $-[0]) =~ /\n/g);
    print "$path:$line: $keyword with a ?: expression\n";
    $found++;
  }
}, @ARGV);
print "$found coroutine pitfall(s)\n" if $found;
exit($found ? 1 : 0);
