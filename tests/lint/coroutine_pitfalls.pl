#!/usr/bin/perl
# Fails on two coroutine patterns that crash:
# - a ?: expression inside a co_await or co_return statement, which GCC 12 miscompiles (the
#   temporary it makes is destroyed twice, corrupting reference counts). Build the value in a
#   variable first, then co_await / co_return it.
# - a lambda with captures that is a coroutine: its captures live in the lambda object, which is
#   usually gone at the first suspension. Write a function or member coroutine instead.
# - a lambda with captures made inside a co_await or co_return statement (co_await run([x] {...})):
#   GCC 12 destroys its captures twice as well. Make what is awaited in a statement of its own.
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
  while ($text =~ /\b(co_await|co_return)\b[^;]*?(?<![\w\]\)])\[[^\[\];]+\]\s*(?:\([^()]*\))?\s*(?:mutable\s*)?(?:->\s*[^{;]+)?\{/g) {
    my $keyword = $1;
    my $line = 1 + (() = substr($text, 0, $-[0]) =~ /\n/g);
    print "$path:$line: $keyword with a lambda that captures\n";
    $found++;
  }
  # Lambdas with a non-empty capture list; their body is found by matching braces.
  while ($text =~ /(?<![\w\]\)])\[([^\[\]]+)\]\s*(?:\([^()]*\))?\s*(?:mutable\s*)?(?:->\s*[^{;]+)?\{/g) {
    my $start = $+[0];
    my ($depth, $i) = (1, $start);
    while ($depth > 0 && $i < length $text) {
      my $c = substr($text, $i++, 1);
      $depth++ if $c eq '{';
      $depth-- if $c eq '}';
    }
    my $body = substr($text, $start, $i - $start);
    next unless $body =~ /\b(co_await|co_return|co_yield)\b/;
    my $line = 1 + (() = substr($text, 0, $-[0]) =~ /\n/g);
    print "$path:$line: a lambda with captures is a coroutine\n";
    $found++;
  }
}, @ARGV);
print "$found coroutine pitfall(s)\n" if $found;
exit($found ? 1 : 0);
